// QtLauncher and the help viewer: the mail program's command line split as a shell splits it
// and started with no shell, what cannot start and why, and the help shown at its topic.
#include "platform/application.h"
#include "platform/helpviewer.h"
#include "platform/launcher.h"
#include "platform/shellwords.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

using Words = std::optional<QStringList>;
// Registered as a metatype so that it can be a column of a data table and be read back with
// QFETCH. The optional keeps two outcomes apart: an empty list means the line holds no words,
// while an empty optional means the line cannot be split, as with a quote left open.
Q_DECLARE_METATYPE(Words)

class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void splitsAsAShellSplitsWords_data();
    void splitsAsAShellSplitsWords();

    void startsTheProgramWithItsWordsAndNoShell_data();
    void startsTheProgramWithItsWordsAndNoShell();
    void usesOnlyTheFirst255Characters();
    void refusesWhatCannotStart_data();
    void refusesWhatCannotStart();
    void tellsWhyTheSystemRefusedToStart();
    void quoteGivesTheWordBack_data();
    void quoteGivesTheWordBack();
    void startsAProgramFromABrowsedPathOrTheHomeFolder();

    void helpFileNamesTheResource_data();
    void helpFileNamesTheResource();
    void showsHelpAtTheTopicInOneWindow();
    void showsANoticeWithoutHelp();
    void programHelpHasItsTopics();

private:
    // Puts single quotes round a path as it stands, with no escaping, so the path must not hold a
    // single quote itself. It does not go through ShellWords::quote, so a fault there cannot upset
    // the tests that merely need an output path passed on.
    QString quoted(const QString& path) const { return QLatin1Char('\'') + path + QLatin1Char('\''); }
    QStringList recorded(const QString& file) const;

    // Shared by the whole run and removed with the test object. Files stay from one test to the
    // next, so an output file needs a name of its own, or a test could read the words left by an
    // earlier one.
    QTemporaryDir m_folder;
    // Holds a script without the execute bit. The starting tests hand it to /bin/sh as an
    // argument, and refusesWhatCannotStart names it directly to be told that it may not be run.
    QString m_recorder;
};

// Qt Test runs this once before the other slots, the data functions included, so those can already
// build rows from m_folder and m_recorder. A failed check here ends the run before any test.
void TestLauncher::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // Writes its arguments after the first, one a line, into the file that the
    // first names; written under another name first so a reader sees all or nothing.
    m_recorder = m_folder.filePath(QStringLiteral("recorder.sh"));
    QFile script(m_recorder);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Quoting "$@" keeps each argument whole: 'a b' comes out as one line, not two. An argument
    // that holds a newline would be recorded as two lines, so such a word cannot be checked this
    // way.
    const QByteArray body =
        "out=$1; shift\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
    // Nothing closes this file by hand: the QFile flushes and closes it when it goes out of scope
    // at the end of this function, before a test runs the script.
    script.write(body);
    // The same as a program of its own, in a folder whose name has a blank.
    QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("My Mail")));
    QFile mailer(m_folder.filePath(QStringLiteral("My Mail/mailer")));
    QVERIFY(mailer.open(QIODevice::WriteOnly));
    // The first line lets the system start the file by itself, with its first argument still
    // arriving as $1, so the same body serves both programs.
    mailer.write("#!/bin/sh\n" + body);
    mailer.close();
    QVERIFY(mailer.setPermissions(mailer.permissions() | QFileDevice::ExeOwner));
}

// Reads back what the recorder wrote, one word a line. A missing file gives an empty list, which
// lets QTRY_COMPARE keep asking until the file appears; an expected empty list would therefore
// match before the program had run. Just one empty piece is dropped, the one after the last
// newline: "a\n\n" splits into "a", "", "" and gives "a", "", so an empty last argument is kept.
QStringList TestLauncher::recorded(const QString& file) const
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TestLauncher::splitsAsAShellSplitsWords_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Words>("words");

    QTest::newRow("blanks and tabs separate") << "a b  c\td" << Words(QStringList{"a", "b", "c", "d"});
    QTest::newRow("leading and trailing blanks") << "  mailer  " << Words(QStringList{"mailer"});
    // No words is a valid result, so this expects an empty list and not the empty optional of the
    // rows with an open quote.
    QTest::newRow("empty") << "" << Words(QStringList{});
    QTest::newRow("blanks only") << "   " << Words(QStringList{});
    QTest::newRow("single quotes") << "'/opt/My Mail/mailer' -x"
                                   << Words(QStringList{"/opt/My Mail/mailer", "-x"});
    QTest::newRow("double quotes") << "\"a b\" c" << Words(QStringList{"a b", "c"});
    QTest::newRow("backslash outside quotes") << "My\\ Mail \\'x" << Words(QStringList{"My Mail", "'x"});
    // Within double quotes the backslash is dropped before a quote, a backslash or a dollar sign,
    // but kept before other characters such as n: the last two characters of the word are a
    // backslash and an n, not a newline.
    QTest::newRow("backslash in double quotes")
        << "\"a\\\"b\\\\c\\$d\\n\"" << Words(QStringList{"a\"b\\c$d\\n"});
    QTest::newRow("backslash in single quotes") << "'a\\b'" << Words(QStringList{"a\\b"});
    QTest::newRow("empty quotes are a word") << "a '' \"\"" << Words(QStringList{"a", "", ""});
    QTest::newRow("quoted parts join") << "a'b'\"c\"d" << Words(QStringList{"abcd"});
    // Splitting expands nothing and knows no operators. Blanks alone divide this line, so x;y
    // stays one word and $HOME, ~ and * come through as typed.
    QTest::newRow("nothing is special")
        << "x;y | z && $(rm) `id` $HOME ~ * >out"
        << Words(QStringList{"x;y", "|", "z", "&&", "$(rm)", "`id`", "$HOME", "~", "*", ">out"});
    // A # at the start of a word ends the line, and the text after it is not read for quotes: the
    // lone quote in 'of does not make the line unsplittable.
    QTest::newRow("a comment") << "mailer -x #rest 'of it" << Words(QStringList{"mailer", "-x"});
    // The sign counts as a comment only where an unquoted word begins. Inside mail#1, or first
    // within quotes, it is an ordinary character.
    QTest::newRow("not a comment inside a word")
        << "/opt/mail#1/mailer '#x'" << Words(QStringList{"/opt/mail#1/mailer", "#x"});
    QTest::newRow("backslash-newline joins") << "ab\\\ncd" << Words(QStringList{"abcd"});
    QTest::newRow("open single quote") << "mailer 'x" << Words();
    QTest::newRow("open double quote") << "mailer \"x" << Words();
    QTest::newRow("lone backslash at the end") << "mailer \\" << Words();
}

void TestLauncher::splitsAsAShellSplitsWords()
{
    QFETCH(QString, line);
    QFETCH(Words, words);
    QCOMPARE(ShellWords::split(line), words);
}

void TestLauncher::startsTheProgramWithItsWordsAndNoShell_data()
{
    QTest::addColumn<QString>("arguments"); // after the recorder and its output file
    QTest::addColumn<QStringList>("received");

    QTest::newRow("quoted words") << "\"a b\" 'c d' e\\ f" << QStringList{"a b", "c d", "e f"};
    // A shell would run touch four times here. Expected instead are eleven plain words; even
    // $(touch PWNED) falls apart at its blank into "$(touch" and "PWNED)".
    QTest::newRow("a second command stays text")
        << "x; touch PWNED && touch PWNED | touch PWNED $(touch PWNED)"
        << QStringList{"x;", "touch", "PWNED", "&&",      "touch", "PWNED",
                       "|",  "touch", "PWNED", "$(touch", "PWNED)"};
}

// Here /bin/sh is itself the program being started, with the recorder as its script. The words
// after the output file reach the script as arguments and are not read as shell text, so what it
// records is what the launcher split.
void TestLauncher::startsTheProgramWithItsWordsAndNoShell()
{
    QFETCH(QString, arguments);
    QFETCH(QStringList, received);

    // Named after the row, with blanks turned to dashes, for example out-quoted-words, so that one
    // row cannot pass on the file of another.
    const QString out =
        m_folder.filePath(QStringLiteral("out-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    QtLauncher launcher;
    QString whyNot;
    QVERIFY(launcher.StartProgram(
        QStringLiteral("/bin/sh ") + quoted(m_recorder) + ' ' + quoted(out) + ' ' + arguments, whyNot));
    // Polled because the started program writes its file in its own time. The looks for PWNED come
    // after this, when the recorder has done its work, and cover both the fixture folder and the
    // current folder, where a relative name would land.
    QTRY_COMPARE(recorded(out), received);
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("PWNED"))));
    QVERIFY(!QFile::exists(QStringLiteral("PWNED")));
}

void TestLauncher::usesOnlyTheFirst255Characters()
{
    const QString out = m_folder.filePath(QStringLiteral("out-long"));
    QString line = QStringLiteral("/bin/sh ") + quoted(m_recorder) + ' ' + quoted(out) + ' ';
    // Fills the line up to exactly 250 characters, so the start of the line must be shorter than
    // that. With a start of 90 characters the filler has 160. The tail of 9 makes 259, and the
    // first 255 then end after a blank and "abcd", which is why the second word arrives cut short.
    const QString filler(250 - line.size(), QLatin1Char('y'));
    line += filler + QStringLiteral(" abcdefgh");
    QCOMPARE(line.size(), 259);
    QtLauncher launcher;
    QString whyNot;
    QVERIFY(launcher.StartProgram(line, whyNot));
    QTRY_COMPARE(recorded(out), (QStringList{filler, QStringLiteral("abcd")}));
}

void TestLauncher::refusesWhatCannotStart_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("whyNot");

    const QString mailer = m_folder.filePath(QStringLiteral("My Mail/mailer"));
    QTest::newRow("empty") << ""
                           << "its command line names no program";
    QTest::newRow("blanks only") << "   "
                                 << "its command line names no program";
    QTest::newRow("no such file") << "/nonexistent/postlark-mailer --compose"
                                  << "there is no file /nonexistent/postlark-mailer";
    QTest::newRow("not on the path") << "postlark-no-such-mailer"
                                     << "no program postlark-no-such-mailer was found in the folders of PATH";
    QTest::newRow("open quote")
        << "'/usr/bin/env"
        << "a quote in its command line is not closed, or the line ends in a lone backslash";
    // The line has 13 + 300 + 1 = 314 characters and its quote is closed, but the closing quote
    // lies beyond the first 255. The reason must name the cut, as the plain message about an open
    // quote would puzzle someone who sees both quotes in the field.
    QTest::newRow("cut inside a quote")
        << "'/usr/bin/env" + QString(300, QLatin1Char('x')) + "'"
        << "only the first 255 characters of its command line are used, and they leave a quote open";
    // This path and the recorder's in the next row stand unquoted, so they rely on a temporary
    // folder whose path has no blank or quote.
    QTest::newRow("a folder") << m_folder.path() << m_folder.path() + " is a folder, not a program";
    QTest::newRow("not executable") << m_recorder
                                    << m_recorder + " is not marked as a program that may be run";
    // Unquoted, the path splits at its blank and the program becomes the part ending in "My",
    // which does not exist. The reason names that part and then shows the whole path in quotes.
    QTest::newRow("a path with blanks, unquoted")
        << mailer
        << "there is no file " + m_folder.filePath(QStringLiteral("My")) +
               " (a path with blanks needs quotes: '" + mailer + "')";
    // Quotes take away the special meaning of the tilde, so the name is looked up literally;
    // startsAProgramFromABrowsedPathOrTheHomeFolder has the unquoted case.
    QTest::newRow("a quoted tilde is no home folder") << "'~/mailer'"
                                                      << "there is no file ~/mailer";
}

void TestLauncher::refusesWhatCannotStart()
{
    QFETCH(QString, line);
    QFETCH(QString, whyNot);
    QtLauncher launcher;
    QString reason;
    QVERIFY(!launcher.StartProgram(line, reason));
    QCOMPARE(reason, whyNot);
}

// The file exists and has its execute bit, so the refusal comes from the system when it tries to
// run it. Only a part of the reason is compared: the C library's wording for that error.
void TestLauncher::tellsWhyTheSystemRefusedToStart()
{
    // Marked as a program, but no format the system can run.
    const QString file = m_folder.filePath(QStringLiteral("not-a-program"));
    QFile junk(file);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(64, '\x01'));
    // Closed before the start, as the system may refuse a file still open for writing as busy,
    // which would be a different reason from the one expected below.
    junk.close();
    QVERIFY(junk.setPermissions(junk.permissions() | QFileDevice::ExeOwner));
    QtLauncher launcher;
    QString reason;
    QVERIFY(!launcher.StartProgram(file, reason));
    QVERIFY2(reason.contains(QStringLiteral("Exec format error")), qPrintable(reason));
}

void TestLauncher::quoteGivesTheWordBack_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("nothing special") << "/usr/bin/mail-reader"
                                     << "/usr/bin/mail-reader";
    // A shell would need quotes here, but the splitter gives these characters no meaning. What
    // quote returns is meant for ShellWords::split and is not fit to be pasted into a shell.
    QTest::newRow("nothing special to the splitter") << "/opt/a;b$c|d*e"
                                                     << "/opt/a;b$c|d*e";
    QTest::newRow("a blank") << "/opt/My Mail/mailer"
                             << "'/opt/My Mail/mailer'";
    QTest::newRow("a tab and a newline") << "/opt/a\tb\nc"
                                         << "'/opt/a\tb\nc'";
    // A single quote cannot stand within single quotes, so the quoted part is closed, the quote
    // added after a backslash, and a new part opened. The three pieces touch and join into one
    // word again.
    QTest::newRow("a single quote") << "/home/ann/Ann's mail"
                                    << "'/home/ann/Ann'\\''s mail'";
    QTest::newRow("double quote and backslash") << "/opt/\"x\"\\y"
                                                << "'/opt/\"x\"\\y'";
    QTest::newRow("a comment sign first") << "#mailer"
                                          << "'#mailer'";
    QTest::newRow("a tilde first") << "~/mailer"
                                   << "'~/mailer'";
    // Without the pair of quotes an empty word would vanish when the line is split.
    QTest::newRow("empty") << ""
                           << "''";
}

// Checks the exact quoted text and then the way back through split. The second split adds " -x" to
// show that the quoting ends with the word and does not swallow what follows. The fetched variable
// hides the member function of the same name within this test.
void TestLauncher::quoteGivesTheWordBack()
{
    QFETCH(QString, word);
    QFETCH(QString, quoted);
    QCOMPARE(ShellWords::quote(word), quoted);
    QCOMPARE(ShellWords::split(quoted), Words(QStringList{word}));
    QCOMPARE(ShellWords::split(quoted + QStringLiteral(" -x")),
             Words(QStringList({word, QStringLiteral("-x")})));
}

void TestLauncher::startsAProgramFromABrowsedPathOrTheHomeFolder()
{
    // A program in a folder with a blank, put into the field as Browse puts
    // it; and the same program named from the home folder.
    const QString mailer = m_folder.filePath(QStringLiteral("My Mail/mailer"));
    QtLauncher launcher;
    QString whyNot;
    const QString browsed = m_folder.filePath(QStringLiteral("out-browsed"));
    QVERIFY2(launcher.StartProgram(ShellWords::quote(mailer) + ' ' + quoted(browsed) + " 'a b'", whyNot),
             qPrintable(whyNot));
    QTRY_COMPARE(recorded(browsed), QStringList{QStringLiteral("a b")});

    const QByteArray home = qgetenv("HOME");
    // The new home folder has a blank in its path, so the start below also shows that ~/mailer
    // stays one word after the tilde is replaced.
    qputenv("HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("My Mail"))));
    const QString fromHome = m_folder.filePath(QStringLiteral("out-home"));
    const bool started =
        launcher.StartProgram(QStringLiteral("  ~/mailer ") + quoted(fromHome) + " x", whyNot);
    // Put back before the result is checked: a failed check returns from the test at once and
    // would leave the changed HOME to the tests that follow.
    qputenv("HOME", home);
    QVERIFY2(started, qPrintable(whyNot));
    QTRY_COMPARE(recorded(fromHome), QStringList{QStringLiteral("x")});
}

void TestLauncher::helpFileNamesTheResource_data()
{
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<QString>("resource");

    QTest::newRow("the program's") << "Postlark.hlp"
                                   << ":/help/postlark.html";
    // Folders in the name are dropped, the rest is put in lower case and .hlp becomes .html, so a
    // help file named with a path still leads to the built-in page.
    QTest::newRow("only the name counts") << "../../elsewhere/Postlark.hlp"
                                          << ":/help/postlark.html";
    QTest::newRow("none") << ""
                          << "";
}

void TestLauncher::helpFileNamesTheResource()
{
    QFETCH(QString, helpFile);
    QFETCH(QString, resource);
    QCOMPARE(HelpViewer::resourceFor(helpFile), resource);
}

// The viewer is made by the first ShowHelp and kept when closed. The pointers taken here are used
// again after close(), so a window deleted on closing would leave them dangling.
void TestLauncher::showsHelpAtTheTopicInOneWindow()
{
    QtLauncher launcher;
    QVERIFY(!launcher.helpViewer());
    launcher.ShowHelp(QStringLiteral("HelpFixture.hlp"), 2);
    HelpViewer* viewer = launcher.helpViewer();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Fixture help"));
    QVERIFY(viewer->property(TApplication::KeepOnMinimize).toBool());
    QTextBrowser* browser = viewer->browser();
    QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/help/helpfixture.html")));
    // Polled, since the position may settle only after the page is laid out. The second topic must
    // lie more than 100 down and the first more than 100 above it, so the fixture page has to be
    // long enough to scroll.
    QTRY_VERIFY(browser->verticalScrollBar()->value() > 100);
    const int second = browser->verticalScrollBar()->value();

    // Closed and asked again: the same window, back up at the first topic.
    viewer->close();
    launcher.ShowHelp(QStringLiteral("HelpFixture.hlp"), 1);
    QCOMPARE(launcher.helpViewer(), viewer);
    QVERIFY(viewer->isVisible());
    QTRY_VERIFY(browser->verticalScrollBar()->value() < second - 100);
}

// A help file without a page still opens the window, with the notice in place of the text, so the
// user's request is answered visibly.
void TestLauncher::showsANoticeWithoutHelp()
{
    QtLauncher launcher;
    launcher.ShowHelp(QStringLiteral("Missing.hlp"), 1);
    QVERIFY(launcher.helpViewer());
    QVERIFY(launcher.helpViewer()->isVisible());
    QCOMPARE(launcher.helpViewer()->browser()->toPlainText(), QStringLiteral("Help is not available."));
}

void TestLauncher::programHelpHasItsTopics()
{
    QtLauncher launcher;
    launcher.ShowHelp(QStringLiteral("Postlark.hlp"), 1);
    QTextBrowser* browser = launcher.helpViewer()->browser();
    QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/help/postlark.html")));
    // The later scroll check says nothing about why a page would not move, so this first rules out
    // that the notice is shown in place of the real help.
    QVERIFY(browser->toPlainText() != QStringLiteral("Help is not available."));
    const int first = browser->verticalScrollBar()->value();
    // A later topic lies further down.
    launcher.ShowHelp(QStringLiteral("Postlark.hlp"), 3);
    QTRY_VERIFY(browser->verticalScrollBar()->value() > first);
}

QTEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
