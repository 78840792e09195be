#pragma once

#include <QString>

// Header text as a user should read it. wireText holds the raw header bytes
// one character per byte, as TPop3Client::LastResponse does.
//
// Encoded words ("=?charset?B|Q?...?=") are decoded, adjacent ones separated
// only by white space are joined, raw 8-bit bytes are read as UTF-8 when
// valid and as Windows-1252 otherwise. Malformed or unknown encoded words
// stay as they stand.
QString DecodeHeaderText(const QString& wireText);

// text with every control character replaced by a visible stand-in, so that
// no header can steer a window's layout.
QString VisibleText(const QString& text);
