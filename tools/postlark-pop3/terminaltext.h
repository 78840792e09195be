// TerminalText: server bytes made safe for a terminal.
#pragma once

#include <QByteArray>

// bytes as they may go to a terminal: every control character is written as
// \xHH, so that no server text can drive the terminal. Controls are the C0
// bytes but TAB, DEL, and the C1 controls U+0080..U+009F, both as raw bytes
// and as UTF-8 (C2 80..C2 9F); other valid UTF-8 and other bytes pass as
// they are.
QByteArray TerminalText(const QByteArray& bytes);
