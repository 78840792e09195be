// FindServer: postlark-pop3 --find, the server lookup from the command line.
#pragma once

#include <QString>
#include <functional>

// Looks up the POP3 server of mailAddress, as the login window does, and
// prints each step and then the finding or what was tried. caFile: extra
// authorities (empty for the system's only). Returns the exit status: 0
// when a server was found, 1 otherwise, 2 when caFile cannot be read.
int FindServer(const QString& mailAddress, const QString& caFile,
               const std::function<void(const QString&)>& print);
