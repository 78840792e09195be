// benchTlsChecks: the bytes and time of checks that turn to TLS with STLS, the first and the ones after it.
#pragma once

#include "checkbench.h"

#include <QString>

// Checks of an unchanged mailbox (connect, CAPA, STLS, login, STAT, UIDL of
// the last mail, QUIT) by one client kept from check to check, as the
// program keeps its own, trusting caFile: the first check's bytes and time
// beside the ones after it, which may resume the first one's TLS session.
// server says how the server is set up. Prints the rows; false when a check
// failed.
bool benchTlsChecks(const Account& account, const QString& caFile, int checks, const QString& server);
