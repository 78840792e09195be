// Header text for reading: encoded words decoded, control characters made visible, and the
// pop-up's length rule.
#pragma once

#include <QString>

// Header text as a user should read it. wireText holds the raw header bytes
// one character per byte, as TPop3Client::LastResponse does (characters above
// U+00FF, which no wire line holds, count as "?").
//
// Encoded words ("=?charset?B?...?=", "=?charset?Q?...?=", RFC 2047) are
// decoded: the charset is a MIME name in any letter case, optionally with an
// RFC 2231 language ("=?UTF-8*en?Q?...?="), and is converted by
// CharsetConverter (the common charsets built in, the rest through iconv).
// White space between two decoded words is dropped, and adjacent words of one
// charset are converted together, so a character split across two words
// comes out whole. Bytes that are invalid in their charset become U+FFFD. A
// malformed word (broken base64, bad Q hex, no "?=") or one of an unknown
// charset stays as it stands.
//
// Text outside encoded words is read as UTF-8 when the whole run between two
// words is valid UTF-8, and as Windows-1252 otherwise (its five unassigned
// bytes become U+FFFD).
//
// Control characters pass through unchanged: apply VisibleText before the
// text reaches a window. The work is linear in the input's length, and the
// result depends on the input alone.
QString DecodeHeaderText(const QString& wireText);

// text with every control character replaced by a visible stand-in, so that
// no header can steer a window's layout:
//   TAB                                   a space
//   other C0 controls U+0000..U+001F      their Control Pictures, U+2400 + code
//   DEL U+007F                            U+2421 (the picture for delete)
//   C1 controls U+0080..U+009F            U+FFFD
//   line and paragraph separators U+2028, U+2029, the bidirectional
//   embeddings and overrides U+202A..U+202E, isolates U+2066..U+2069,
//   the marks LRM U+200E, RLM U+200F and ALM U+061C, the zero width space
//   U+200B, the byte order mark U+FEFF, the deprecated format characters
//   U+206A..U+206F, the tag characters U+E0000..U+E007F,
//   and unpaired surrogates               U+FFFD (one for each character)
// Apply it to one header line at a time: a text made of lines joined by
// CR LF (such as a pop-up's text) would have its line breaks replaced too.
QString VisibleText(const QString& text);

// The pop-up's length rule: a text of more than 253 characters (Unicode code
// points, not UTF-16 units) becomes its first 251 characters followed by
// "....". The cut never falls inside a surrogate pair, and it moves back
// before a base character rather than separate it from its combining marks.
QString ShortenForBox(const QString& text);
