// lookupServicePort: the port that a port number or service name names.
#pragma once

#include <QString>

// The port that a port text names for a protocol ("tcp"): a decimal number
// from 1 to 65535, or a service name of the machine's services database.
// The few services this program needs are known even where that database is
// missing. 0 when the text names no port.
quint16 lookupServicePort(const QString& port, const QString& proto);
