// TPop3Client against a second real server, GNU Mailutils' pop3d
// (tests/scripts/mailutils-fixture.sh): its STLS with an authority of its
// own, its ids kept from session to session, a delete that takes effect at
// QUIT, and its refusal of a password.

#include "pop3testclient.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>
#include <unistd.h>

namespace {

// The one mailbox of the fixture's server. It is not emptied between tests, so each test works
// from what it finds there.
const QString User = QStringLiteral("lena@second.test");
// Holds an apostrophe and blanks, so a login succeeds only when the fixture's input line and the
// client's PASS command both carry it unaltered.
const QString Password = QStringLiteral("lena's pass word");

} // namespace

// One server runs for the whole class, from initTestCase() to cleanupTestCase(), while init()
// gives each test a new client. Mail left by one test is still there for the next, so the tests
// compare with a count or id list taken beforehand and never with fixed totals.
class TestPop3Mailutils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void loginGoesThroughStls();
    void idsStayFromSessionToSession();
    void deleteTakesEffectAtQuit();
    void wrongPasswordIsRefused();

private:
    // Runs the fixture's command; its standard output.
    QString fixture(const QStringList& arguments, const QByteArray& input = {});
    // Puts one mail into the mailbox; an empty result means it failed.
    QString deliver(const QByteArray& mail);
    // The fixture's own count of the mails, which needs no session of the client under test.
    int count();
    // Opens and ends a whole session with m_pop; a failure gives the single entry "(failed)".
    QStringList ids();

    QTemporaryDir m_dir;
    // The server's directory inside m_dir. Stays empty when the tests are skipped, which tells
    // cleanupTestCase() that there is nothing to stop.
    QString m_server;
    quint16 m_port = 0;
    QString m_caFile;
    std::unique_ptr<Pop3TestClient> m_pop;
};

QString TestPop3Mailutils::fixture(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    // start() returns before the script runs. QProcess buffers what is written meanwhile, and
    // closeWriteChannel() takes effect after that data is out, so the script sees its input and
    // then an end of file.
    process.start(QStringLiteral(POSTLARK_TEST_SCRIPTS "/mailutils-fixture.sh"), arguments);
    process.write(input);
    process.closeWriteChannel();
    // A script that cannot be started, hangs for a minute, crashes or exits with an error is
    // handled alike: a warning and a null string, which deliver() passes on as empty and count()
    // turns into 0.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("mailutils-fixture.sh %s: %s", qPrintable(arguments.join(u' ')),
                 process.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

void TestPop3Mailutils::initTestCase()
{
    if (!QFile::exists(QStringLiteral("/usr/sbin/pop3d")))
        QSKIP(
            "/usr/sbin/pop3d is not installed (Debian package mailutils-pop3d; scripts/test.sh installs it)");
    QVERIFY(m_dir.isValid());
    // As root the server runs as "nobody", which must reach its folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                            QFileDevice::ExeOther);
    // Set before the start, so that cleanupTestCase() also stops a server whose start was only
    // half successful.
    m_server = m_dir.filePath(QStringLiteral("server"));
    // The login goes in as one "user:password" line on standard input and so stays out of the
    // process's argument list.
    const QString started = fixture({QStringLiteral("start"), m_server, QStringLiteral("--owner"),
                                     QString::number(::getpid()), QStringLiteral("--users-stdin")},
                                    (User + u':' + Password + u'\n').toUtf8());
    // The script answers in KEY=value lines; "PORT=1100" gives 1100 after its first 5 characters,
    // and the path follows the 8 of "CA_FILE=". Other lines are ignored.
    for (const QString& line : started.split(u'\n')) {
        if (line.startsWith(QLatin1String("PORT=")))
            m_port = quint16(line.mid(5).toUInt());
        else if (line.startsWith(QLatin1String("CA_FILE=")))
            m_caFile = line.mid(8);
    }
    // A port that is missing or no number leaves 0, and a failed start leaves both unset, so this
    // one check covers them all.
    QVERIFY2(m_port != 0 && !m_caFile.isEmpty(), qPrintable(started));
}

void TestPop3Mailutils::cleanupTestCase()
{
    if (!m_server.isEmpty())
        fixture({QStringLiteral("stop"), m_server});
}

void TestPop3Mailutils::init()
{
    // A new object drops the previous test's connection, trace and callbacks.
    // wrongPasswordIsRefused() calls init() a second time for the same effect.
    m_pop = dovecotTestClient();
    // No scheme in the address: the connection starts plain, and encryption has to come from STLS.
    m_pop->client.setHost(QStringLiteral("127.0.0.1:%1").arg(m_port));
    m_pop->client.setCaFile(m_caFile);
    m_pop->client.setUserName(User);
    m_pop->client.setPassWord(Password);
}

QString TestPop3Mailutils::deliver(const QByteArray& mail)
{
    // The directory and the mail in it vanish on return. That is late enough, since fixture()
    // waits for the script to end.
    QTemporaryDir source;
    const QString path = source.filePath(QStringLiteral("mail"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(mail) != mail.size())
        return QString();
    // Closing flushes the mail to disk before the script reads it.
    file.close();
    return fixture({QStringLiteral("deliver"), m_server, User, path}).trimmed();
}

int TestPop3Mailutils::count()
{
    return fixture({QStringLiteral("count"), m_server, User}).trimmed().toInt();
}

QStringList TestPop3Mailutils::ids()
{
    QStringList found;
    // The callback holds a reference to the local list, so it is taken off again below, before the
    // list goes away.
    m_pop->client.OnUidlLine = [&](QObject*) { found << m_pop->client.MsgUidl(); };
    // Stat() connects and logs in as well, so it has to come before Uidl().
    const bool ok = m_pop->client.Stat() && m_pop->client.Uidl();
    // Also after a failure, so that no open session is left to stand in the way of the next one.
    m_pop->client.Quit();
    m_pop->client.OnUidlLine = nullptr;
    if (!ok)
        qWarning("%s", qPrintable(m_pop->traceText()));
    // The marker keeps a failed session apart from an empty mailbox, which gives an empty list.
    return ok ? found : QStringList{QStringLiteral("(failed)")};
}

void TestPop3Mailutils::loginGoesThroughStls()
{
    const int before = count();
    QVERIFY(!deliver("From: Ann <ann@example.org>\nSubject: Through TLS\n\nHello.\n").isEmpty());

    QStringList header;
    // Called for each line that TOP returns; LastResponse() is then that line.
    m_pop->client.OnMessageLine = [&](QObject*) { header << m_pop->client.LastResponse(); };
    QVERIFY2(m_pop->client.Stat(), qPrintable(m_pop->traceText()));
    QVERIFY(m_pop->client.Encrypted());
    QVERIFY(m_pop->trace.contains(QStringLiteral("> STLS")));
    QCOMPARE(m_pop->client.MsgCount(), before + 1);
    // The mail just delivered is the last one: with 2 mails before, it is number 3.
    m_pop->client.setMsgNum(before + 1);
    // No body lines: TOP then returns the header alone.
    m_pop->client.setMsgLines(0);
    QVERIFY2(m_pop->client.Top(), qPrintable(m_pop->traceText()));
    QVERIFY(m_pop->client.Quit());
    QVERIFY2(header.contains(QStringLiteral("Subject: Through TLS")), qPrintable(header.join(u'|')));
    // The trace records the PASS command, but must not show what was sent with it.
    QVERIFY(!m_pop->trace.join(u'\n').contains(Password));
}

void TestPop3Mailutils::idsStayFromSessionToSession()
{
    QVERIFY(!deliver("From: Bo <bo@example.org>\nSubject: One\n\nA.\n").isEmpty());
    const QStringList first = ids();
    // Without this check two failed sessions would compare as equal below.
    QVERIFY(!first.isEmpty() && first != QStringList{QStringLiteral("(failed)")});
    QCOMPARE(ids(), first);
    // A set drops duplicates, so equal sizes mean that no id occurs twice.
    QCOMPARE(QSet<QString>(first.begin(), first.end()).size(), first.size());

    QVERIFY(!deliver("From: Bo <bo@example.org>\nSubject: Two\n\nB.\n").isEmpty());
    const QStringList after = ids();
    QCOMPARE(after.size(), first.size() + 1);
    // The older mails keep both their ids and their places; the new id comes last and was not in
    // use before.
    QCOMPARE(after.mid(0, first.size()), first);
    QVERIFY(!first.contains(after.last()));
}

void TestPop3Mailutils::deleteTakesEffectAtQuit()
{
    QVERIFY(!deliver("From: Cy <cy@example.org>\nSubject: Gone soon\n\nC.\n").isEmpty());
    const QStringList before = ids();
    QVERIFY(before.size() >= 1);
    const int mails = count();
    // The server's list and the fixture's count must agree first, or the comparisons after the
    // delete would mean nothing.
    QCOMPARE(mails, int(before.size()));

    QVERIFY2(m_pop->client.Stat(), qPrintable(m_pop->traceText()));
    m_pop->client.setMsgNum(1);
    QVERIFY2(m_pop->client.Dele(), qPrintable(m_pop->traceText()));
    // Marked, not gone: another session would still find it locked or there.
    QCOMPARE(count(), mails);
    QVERIFY(m_pop->client.Quit());
    // Tried repeatedly, because the mail may disappear from the folder a moment after QUIT is
    // answered.
    QTRY_COMPARE(count(), mails - 1);
    // Ids belong to mails and not to numbers: what was message 2 is now message 1 and still has
    // its old id.
    QCOMPARE(ids(), before.mid(1));
}

void TestPop3Mailutils::wrongPasswordIsRefused()
{
    m_pop->client.setPassWord(QStringLiteral("not it"));
    QVERIFY(!m_pop->client.Stat());
    // The [AUTH] response code says that the login data was at fault, and not, for instance, a
    // locked mailbox.
    QVERIFY2(m_pop->client.LastResponse().startsWith(QLatin1String("-ERR [AUTH]")),
             qPrintable(m_pop->client.LastResponse()));
    m_pop->client.Quit();
    // The right one still goes in afterwards.
    init();
    QVERIFY2(m_pop->client.Stat(), qPrintable(m_pop->traceText()));
    QVERIFY(m_pop->client.Quit());
}

// The class is declared in a .cpp file, so its moc output has to be included at the end.
QTEST_MAIN(TestPop3Mailutils)
#include "tst_pop3mailutils.moc"
