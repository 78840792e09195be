// The autostart entry's Exec value: whatever the program's file name holds,
// a desktop reading the entry by the desktop entry rules runs that file and
// nothing else.

#include "platform/autostart.h"

#include <QRegularExpression>
#include <QtTest/QTest>

namespace {

// Reads an Exec value the way a desktop does: first the string escapes of
// the value, then the quoting of one argument, then "%%". Empty on a value
// that is not one quoted argument.
QString programOfExec(const QString& value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is, which also keeps
        // the read of the next character inside the string.
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == QLatin1Char('s'))
            unescaped += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            unescaped += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            unescaped += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            unescaped += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
            unescaped += QLatin1Char('\\');
        else
            unescaped += QLatin1Char('\\'), unescaped += next;
    }
    // The length check is needed because a single quote character would pass as both the opening
    // and the closing one.
    if (unescaped.size() < 2 || !unescaped.startsWith(QLatin1Char('"')) ||
        !unescaped.endsWith(QLatin1Char('"')))
        return {};
    QString program;
    // Walks only what lies between the outer quotes. The steps ahead with ++i below can at most
    // land on the closing quote, so they stay in range.
    for (qsizetype i = 1; i + 1 < unescaped.size(); ++i) {
        QChar c = unescaped[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            return {}; // must have been escaped
        if (c == QLatin1Char('\\')) {
            c = unescaped[++i];
            if (c != QLatin1Char('"') && c != QLatin1Char('`') && c != QLatin1Char('$') &&
                c != QLatin1Char('\\'))
                return {};
        } else if (c == QLatin1Char('%')) {
            // A lone percent sign just before the closing quote fails here too, since the quote is
            // not a second percent sign.
            if (unescaped[++i] != QLatin1Char('%'))
                return {}; // a field code
        }
        program += c;
    }
    return program;
}

} // namespace

class TestAutoStart : public QObject
{
    Q_OBJECT
private slots:
    void execValue_data();
    void execValue();
    void entryText();
    void controlCharactersAreRefused();
    void entryPathFollowsXdg();
};

void TestAutoStart::execValue_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/postlark"
                           << "\"/usr/bin/postlark\"";
    QTest::newRow("blank") << "/opt/my apps/postlark"
                           << "\"/opt/my apps/postlark\"";
    // The value itself holds two backslashes before the dollar sign: the string escapes reduce
    // them to one, and the quoting then reads that one and the dollar sign as a plain dollar sign.
    QTest::newRow("dollar") << "/home/a/$HOME/postlark"
                            << "\"/home/a/\\\\$HOME/postlark\"";
    // One backslash in the name becomes four in the value: the first pass halves them to two, the
    // second to one.
    QTest::newRow("backslash") << "/a/b\\c"
                               << "\"/a/b\\\\\\\\c\"";
    QTest::newRow("percent") << "/a/100%u"
                             << "\"/a/100%%u\"";
    QTest::newRow("quotes and backticks") << "/a/\"q\"/`x`;rm"
                                          << "\"/a/\\\\\"q\\\\\"/\\\\`x\\\\`;rm\"";
    QTest::newRow("non-ASCII") << QString::fromUtf8("/home/j\u00f6rg/postlark")
                               << QString::fromUtf8("\"/home/j\u00f6rg/postlark\"");
}

void TestAutoStart::execValue()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(AutoStartEntry::ExecValue(program), exec);
    // The fixed text pins the exact form; reading it back shows that the form also leads to the
    // same file name.
    QCOMPARE(programOfExec(AutoStartEntry::ExecValue(program)), program);
}

// The entry names the program for TryExec too (so that a desktop skips it
// once the program is gone), and says what it is in German as well.
void TestAutoStart::entryText()
{
    const QString program = QStringLiteral("/opt/My Apps/post\\lark");
    const QStringList lines = AutoStartEntry(program).EntryText().split(u'\n');
    const auto value = [&](const QString& key) {
        const QStringList found =
            lines.filter(QRegularExpression(u'^' + QRegularExpression::escape(key) + u'='));
        return found.size() == 1 ? found.first().mid(key.size() + 1)
                                 : QStringLiteral("<%1 times>").arg(found.size());
    };
    QCOMPARE(value(QStringLiteral("TryExec")), QStringLiteral("/opt/My Apps/post\\\\lark"));
    QCOMPARE(programOfExec(value(QStringLiteral("Exec"))), program);
    QCOMPARE(value(QStringLiteral("Comment")),
             QStringLiteral("Tells you when mail waits in your POP3 mailbox"));
    QCOMPARE(value(QStringLiteral("Comment[de]")),
             QStringLiteral("Sagt Bescheid, wenn Mail in Ihrem POP3-Postfach wartet"));
}

void TestAutoStart::controlCharactersAreRefused()
{
    // An entry holds one key per line, so a newline in the name would end the Exec line and the
    // rest would read as a key of its own.
    const QString program = QStringLiteral("/tmp/a\nExec=/bin/evil");
    // Refusal shows as an empty value here, and below as a failed Enable that fills in the error
    // text.
    QCOMPARE(AutoStartEntry::ExecValue(program), QString());
    AutoStartEntry entry(program);
    QString error;
    QVERIFY(!entry.Enable(&error));
    QVERIFY(!error.isEmpty());
}

void TestAutoStart::entryPathFollowsXdg()
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-test");
    QCOMPARE(AutoStartEntry::EntryPath(), QStringLiteral("/tmp/xdg-test/autostart/postlark.desktop"));
    // Unset, empty or relative: the default under the home directory.
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    // A relative directory is passed over altogether, not resolved against the working directory.
    QCOMPARE(AutoStartEntry::EntryPath(),
             QDir::homePath() + QStringLiteral("/.config/autostart/postlark.desktop"));
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(AutoStartEntry::EntryPath(),
             QDir::homePath() + QStringLiteral("/.config/autostart/postlark.desktop"));
    qputenv("XDG_CONFIG_HOME", saved);
}

QTEST_GUILESS_MAIN(TestAutoStart)
#include "tst_autostart.moc"
