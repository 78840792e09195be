// The header text rules: decoding of encoded words and of raw bytes, the visible stand-ins
// for control characters, and the pop-up's length rule.
#include "pop3/headertext.h"

#include <QTest>

namespace {

// A wire line: its bytes one character each, as the POP3 client hands them on.
QString wire(const char* bytes)
{
    // fromLatin1 turns each byte from 0x80 to 0xFF into the character of the same number, so
    // "\xC3\xBC" becomes two characters. Reading the bytes as UTF-8 here would already join them
    // to "ü", and the rows about raw bytes would test nothing.
    return QString::fromLatin1(bytes);
}

QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

// Code points, the unit of the pop-up's length rule.
qsizetype codePoints(const QString& text)
{
    // toUcs4 joins a surrogate pair into one value, so an emoji counts as 1 where QString::size()
    // says 2.
    return text.toUcs4().size();
}

} // namespace

// Qt Test pairs the slots by name: decode_data() fills the table, then decode() runs once for each
// row. A renamed slot needs its _data partner renamed too, or the rows are lost.
class TestHeaderText : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void decodeLongInput();
    void visibleText_data();
    void visibleText();
    void decodedControlCharacterIsShownVisibly();
    void shorten_data();
    void shorten();
    void shortenDecodedSubjectWithMultiByteCharacterAtCut();
};

// Two kinds of damage are kept apart in the rows. A word whose frame, charset name or encoding is
// bad stays in the text exactly as it came, while a bad byte inside a decodable word turns into
// U+FFFD and the rest of the word is still read.
void TestHeaderText::decode_data()
{
    QTest::addColumn<QString>("wireText");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain ASCII") << wire("Ann <ann@example.org>") << u"Ann <ann@example.org>"_qs;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("UTF-8 B") << wire("=?UTF-8?B?w4RwZmVs?= <a@example.org>") << u"Äpfel <a@example.org>"_qs;
    QTest::newRow("ISO-8859-1 Q with underscores")
        << wire("=?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?=") << u"Grüße aus Köln"_qs;
    // Charset name, encoding letter and hex digits are all accepted in lower case, and the blank
    // between the two words goes although their charsets differ.
    QTest::newRow("names and encodings in small letters")
        << wire("=?utf-8?q?caf=c3=a9?= =?iso-8859-1?b?5Q==?=") << u"caféå"_qs;
    QTest::newRow("RFC 2231 language") << wire("=?UTF-8*de?Q?=C3=84pfel?=") << u"Äpfel"_qs;
    QTest::newRow("two adjacent words, space dropped")
        << wire("=?UTF-8?Q?Hello_?= =?UTF-8?Q?W=C3=B6rld?=") << u"Hello Wörld"_qs;
    QTest::newRow("adjacent words of two charsets, tab and blanks dropped")
        << wire("=?ISO-8859-1?Q?=E9t=E9?= \t  =?UTF-8?B?4oKs?=") << u"été€"_qs;
    QTest::newRow("character split across two words")
        << wire("=?UTF-8?B?ww==?= =?UTF-8?B?hHBmZWw=?=") << u"Äpfel"_qs;
    QTest::newRow("encoded word inside plain text")
        << wire("Re: =?UTF-8?B?w4RwZmVs?= und Birnen") << u"Re: Äpfel und Birnen"_qs;
    QTest::newRow("charset through iconv") << wire("=?KOI8-R?B?8NLJ18XU?=") << u"Привет"_qs;
    // ISO-2022-JP switches character sets by escape sequences, so the meaning of a byte depends on
    // what came before it and the converter has to keep its state across the word.
    QTest::newRow("stateful charset through iconv")
        << wire("=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=") << u"日本"_qs;
    // Byte A4 is "€" in ISO-8859-15 but "¤" in ISO-8859-1, so the row fails if the one charset is
    // taken for the other. The underscore stands for a blank.
    QTest::newRow("ISO-8859-15 through iconv") << wire("=?ISO-8859-15?Q?5_=A4?=") << u"5 €"_qs;

    QTest::newRow("unknown charset stays")
        << wire("=?X-NO-SUCH-SET?Q?abc?= tail") << u"=?X-NO-SUCH-SET?Q?abc?= tail"_qs;
    // The blank between two words is dropped when both decode. Here the second stays as raw text,
    // so the blank before it is ordinary text and has to survive.
    QTest::newRow("unknown charset keeps the blank before it")
        << wire("=?UTF-8?Q?a?= =?X-NO-SUCH-SET?Q?b?=") << u"a =?X-NO-SUCH-SET?Q?b?="_qs;
    QTest::newRow("no locale charset through the name")
        << wire("=?CHAR?Q?a?= =?WCHAR_T?Q?b?=") << u"=?CHAR?Q?a?= =?WCHAR_T?Q?b?="_qs;
    QTest::newRow("no iconv options through the name")
        << wire("=?UTF-8//IGNORE?Q?a?=") << u"=?UTF-8//IGNORE?Q?a?="_qs;
    // One character outside the base64 alphabet spoils the whole word. Skipping it and decoding
    // the rest would show text that the sender did not write.
    QTest::newRow("broken base64 character")
        << wire("=?UTF-8?B?w4R*cGZlbA?=") << u"=?UTF-8?B?w4R*cGZlbA?="_qs;
    // Eight base64 characters are two full groups of four and take no padding, so the extra "="
    // makes the word malformed. The next row has ten characters and lacks its "==", which is
    // tolerated.
    QTest::newRow("broken base64 padding") << wire("=?UTF-8?B?w4RwZmVs=?=") << u"=?UTF-8?B?w4RwZmVs=?="_qs;
    QTest::newRow("base64 without its padding") << wire("=?UTF-8?B?w4RwZmVsbg?=") << u"Äpfeln"_qs;
    QTest::newRow("bad Q hex") << wire("=?ISO-8859-1?Q?caf=G9?=") << u"=?ISO-8859-1?Q?caf=G9?="_qs;
    QTest::newRow("Q hex cut short") << wire("=?ISO-8859-1?Q?caf=E?=") << u"=?ISO-8859-1?Q?caf=E?="_qs;
    QTest::newRow("unknown encoding letter") << wire("=?UTF-8?X?abc?=") << u"=?UTF-8?X?abc?="_qs;
    QTest::newRow("missing ?=") << wire("=?UTF-8?B?w4RwZmVs <a@example.org>")
                                << u"=?UTF-8?B?w4RwZmVs <a@example.org>"_qs;
    QTest::newRow("word broken by a blank") << wire("=?UTF-8?Q?a b?=") << u"=?UTF-8?Q?a b?="_qs;
    QTest::newRow("lone openers") << wire("=? =?=?? ?= =?a?") << u"=? =?=?? ?= =?a?"_qs;
    // The blank stays because the word before it was not decoded, although the one after it was.
    QTest::newRow("malformed word, then a good one")
        << wire("=?UTF-8?B?***?= =?UTF-8?B?w4RwZmVs?=") << u"=?UTF-8?B?***?= Äpfel"_qs;

    QTest::newRow("invalid byte in UTF-8 word") << wire("=?UTF-8?Q?a=FFb?=") << u"a\uFFFDb"_qs;
    QTest::newRow("UTF-8 word cut inside a character") << wire("=?UTF-8?Q?ab=C3?=") << u"ab\uFFFD"_qs;
    QTest::newRow("UTF-8 surrogate in a word") << wire("=?UTF-8?Q?=ED=A0=80x?=") << u"\uFFFDx"_qs;
    QTest::newRow("8-bit byte in US-ASCII word") << wire("=?US-ASCII?Q?caf=E9?=") << u"caf\uFFFD"_qs;
    // A4 A2 is one character in EUC-JP. After the bad FF the converter has to go on exactly one
    // byte later, or the second pair would be read out of step.
    QTest::newRow("invalid byte through iconv") << wire("=?EUC-JP?Q?=A4=A2=FF=A4=A2?=") << u"あ\uFFFDあ"_qs;

    QTest::newRow("raw UTF-8 bytes") << wire("J\xC3\xBCrgen <j@example.org>") << u"Jürgen <j@example.org>"_qs;
    // FC followed by "r" is not valid UTF-8, so the run is read as Windows-1252, which agrees with
    // Latin-1 for this letter.
    QTest::newRow("raw Latin-1 bytes") << wire("J\xFCrgen <j@example.org>") << u"Jürgen <j@example.org>"_qs;
    QTest::newRow("raw Windows-1252 bytes") << wire("\x93quoted\x94 \x80 \x81") << u"“quoted” € \uFFFD"_qs;
    // The choice of charset falls for the whole run: C3 BC alone would be a valid UTF-8 "ü", but
    // the lone FC makes the run invalid, so C3 and BC are read as two separate characters.
    QTest::newRow("raw run of mixed bytes reads as Windows-1252") << wire("\xC3\xBC \xFC") << u"Ã¼ ü"_qs;
    // An encoded word ends a raw run. The same bytes as in the row above now form two runs, the
    // first valid UTF-8 and the second not, and both come out as "ü".
    QTest::newRow("raw runs judged apart around a word")
        << wire("\xC3\xBC =?UTF-8?Q?x?= \xFC") << u"ü x ü"_qs;
}

void TestHeaderText::decode()
{
    QFETCH(QString, wireText);
    QFETCH(QString, expected);
    QCOMPARE(DecodeHeaderText(wireText), expected);
}

void TestHeaderText::decodeLongInput()
{
    // A line of openers that never close stays as it is; a line of many small
    // words joins into one run of text.
    const QString openers = wire("=?a?q?").repeated(20000);
    // The line is 120,000 characters long. A decoder that searched to the end of the line again
    // from each of the 20,000 openers would need time in the square of its length.
    QCOMPARE(DecodeHeaderText(openers), openers);
    const QString words = wire("=?UTF-8?Q?a?= ").repeated(20000);
    // The 19,999 blanks between words are dropped. The last one has no word after it, so it is
    // plain text and stays.
    QCOMPARE(DecodeHeaderText(words), repeated('a', 20000) + QLatin1Char(' '));
}

void TestHeaderText::visibleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("printable text unchanged")
        << u"Äpfel 日本 😀 <a@example.org>"_qs << u"Äpfel 日本 😀 <a@example.org>"_qs;
    // The tab is the exception among the C0 controls: it becomes a blank and not its picture,
    // since it is ordinary white space in a header.
    QTest::newRow("tab becomes a space") << u"a\tb"_qs << u"a b"_qs;
    // The pictures lie at U+2400 plus the control's code, so 0x01 becomes U+2401. The literal is
    // split after \x01 because a hex escape takes in every hex digit that follows, and "\x01b"
    // would be the single character 0x1B.
    QTest::newRow("C0 controls become their pictures") << QString::fromLatin1("a\x01"
                                                                              "b\rc\nd\x1B")
                                                       << u"a␁b␍c␊d␛"_qs;
    QTest::newRow("NUL") << QString(QChar(u'\0')) << u"␀"_qs;
    QTest::newRow("DEL") << u"a\x7F"_qs << u"a␡"_qs;
    QTest::newRow("C1 controls") << u"a\u0085b\u009B"_qs << u"a\uFFFDb\uFFFD"_qs;
    QTest::newRow("line and paragraph separators") << u"a\u2028b\u2029"_qs << u"a\uFFFDb\uFFFD"_qs;
    QTest::newRow("bidi overrides and isolates")
        << u"\u202Eevil\u202C\u2066x\u2069"_qs << u"\uFFFDevil\uFFFD\uFFFDx\uFFFD"_qs;
    QTest::newRow("direction marks") << u"a\u200Eb\u200Fc\u061Cd"_qs << u"a\uFFFDb\uFFFDc\uFFFDd"_qs;
    // These characters have no width, so "pay" and "pal" would otherwise look like one unbroken
    // word.
    QTest::newRow("zero width space and byte order mark")
        << u"\uFEFFpay\u200Bpal"_qs << u"\uFFFDpay\uFFFDpal"_qs;
    QTest::newRow("deprecated format characters")
        << u"\u206Aa\u206Bb\u206Cc\u206Dd\u206Ee\u206F"_qs << u"\uFFFDa\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFD"_qs;
    QTest::newRow("tag characters, one stand-in each")
        << u"flag\U000E0001\U000E0067\U000E007F!"_qs << u"flag\uFFFD\uFFFD\uFFFD!"_qs;
    // These are the code points just outside the replaced ranges, such as U+200A before U+200B and
    // U+2070 after U+206F. The joiners U+200C and U+200D stay as well, since some scripts and
    // joined emojis need them.
    QTest::newRow("neighbours stay") << u"\u200A\u200C\u200D\u2065\u2070\uFEFE\U000E0080\U000DFFFF"_qs
                                     << u"\u200A\u200C\u200D\u2065\u2070\uFEFE\U000E0080\U000DFFFF"_qs;
    // The "a" keeps the two halves apart; side by side, D83D and DE00 would form a valid emoji.
    QTest::newRow("unpaired surrogates")
        << QString(QChar(0xD83D)) + u"a"_qs + QChar(0xDE00) << u"\uFFFDa\uFFFD"_qs;
}

void TestHeaderText::visibleText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(VisibleText(text), expected);
}

void TestHeaderText::decodedControlCharacterIsShownVisibly()
{
    // The order of the two calls matters. In the wire text the controls are still printable "=07"
    // and "=0D", so VisibleText has nothing to replace until the words are decoded.
    const QString decoded = DecodeHeaderText(wire("Subject: =?UTF-8?Q?a=07b=0D=0Ac=E2=80=AE?="));
    QCOMPARE(decoded, u"Subject: a\u0007b\r\nc\u202E"_qs);
    QCOMPARE(VisibleText(decoded), u"Subject: a␇b␍␊c\uFFFD"_qs);
}

void TestHeaderText::shorten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString dots = QStringLiteral("....");
    const QString emoji = u"😀"_qs; // one character, two UTF-16 units

    // Up to 253 characters pass unchanged. From 254 on, 251 are kept and four dots added, which
    // makes 255, the most that the box gets.
    QTest::newRow("253 characters stay whole") << repeated('a', 253) << repeated('a', 253);
    QTest::newRow("254 characters are cut") << repeated('a', 254) << repeated('a', 251) + dots;
    QTest::newRow("300 characters") << repeated('a', 300) << repeated('a', 251) + dots;
    // 253 characters but 254 UTF-16 units: counting units would cut this text.
    QTest::newRow("253 characters with an emoji stay whole")
        << repeated('a', 252) + emoji << repeated('a', 252) + emoji;
    QTest::newRow("emoji as the last kept character")
        << repeated('a', 250) + emoji + repeated('b', 10) << repeated('a', 250) + emoji + dots;
    QTest::newRow("emoji as the first character cut off")
        << repeated('a', 251) + emoji + repeated('b', 10) << repeated('a', 251) + dots;
    QTest::newRow("emojis all along") << emoji.repeated(300) << emoji.repeated(251) + dots;
    // The "e" is character 251 and its accent 252. A cut after 251 would change the letter, so the
    // cut moves back in front of the "e" and leaves 250 characters and the dots.
    QTest::newRow("combining mark stays with its letter")
        << repeated('a', 250) + u"e\u0301"_qs + repeated('b', 10) << repeated('a', 250) + dots;
    // There is no letter to move back to. Going back over all the marks would leave nothing but
    // dots, so the cut stays at 251.
    QTest::newRow("marks alone are cut where they are")
        << QString(300, QChar(0x0301)) << QString(251, QChar(0x0301)) + dots;
}

void TestHeaderText::shorten()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString shortened = ShortenForBox(text);
    QCOMPARE(shortened, expected);
    QVERIFY(codePoints(shortened) <= 255);
}

void TestHeaderText::shortenDecodedSubjectWithMultiByteCharacterAtCut()
{
    // A subject whose 251st character is "ü", two bytes on the wire: the box
    // counts characters of the decoded text, so "ü" is kept whole and last.
    const QByteArray subject = "Subject: " + QByteArray(241, 'x') + "\xC3\xBC" + QByteArray(80, 'y');
    const QString decoded = DecodeHeaderText(QString::fromLatin1(subject));
    // The wire line has 332 characters and the decoded one 331, because the two bytes of "ü" have
    // become one. The prefix of 9 and 241 times "x" put it at place 251.
    QCOMPARE(codePoints(decoded), 9 + 241 + 1 + 80);
    const QString shortened = ShortenForBox(decoded);
    QCOMPARE(shortened, u"Subject: "_qs + repeated('x', 241) + u"ü...."_qs);
    QCOMPARE(codePoints(shortened), 255);
}

QTEST_MAIN(TestHeaderText)
#include "tst_headertext.moc"
