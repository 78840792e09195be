// CharsetConverter: bytes in a MIME charset to text.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Bytes of one charset to text, for header text that arrives in any charset.
// UTF-8, US-ASCII, ISO-8859-1 and Windows-1252 are built in, so the common
// cases work on any system; every other charset goes through the system's
// iconv. A byte that is invalid in its charset becomes U+FFFD and the rest
// goes on. Charset names are MIME names in lower case.
class CharsetConverter
{
public:
    // Whether charset can be converted here. The names of the machine's own
    // forms ("wchar_t", "char") count as unknown: no mail means them.
    static bool isKnown(const QByteArray& charset);

    // Appends bytes read in charset to out. False, with nothing appended,
    // when the charset is unknown.
    static bool append(const QByteArray& charset, QByteArrayView bytes, QString& out);

    // Each ill-formed sequence (RFC 3629: a stray byte, an overlong form, a
    // surrogate, beyond U+10FFFF, cut short) becomes one U+FFFD. Returns
    // whether the bytes were all well-formed.
    static bool appendUtf8(QByteArrayView bytes, QString& out);

    // The five bytes that Windows-1252 leaves unassigned become U+FFFD.
    static void appendWindows1252(QByteArrayView bytes, QString& out);

    static void appendLatin1(QByteArrayView bytes, QString& out);
};
