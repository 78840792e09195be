// The announced mails kept between runs: a watch that starts again on the
// same state folder announces only the mail that arrived meanwhile, on a
// real Dovecot; a broken or foreign file is told once and set aside.

#include "dovecotwatch.h"
#include "watch/announcedmails.h"
#include "watch/announcedstore.h"
#include "watch/mailboxwatch.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>
#include <sys/stat.h>

namespace {

QByteArray mail(const QByteArray& subject)
{
    return "From: Zed <zed@example.org>\nSubject: " + subject + "\n\nHello.\n";
}

// One run of the program's watch of a mailbox, on the state folder given.
struct Run : DovecotWatch
{
    // The password is the user's name plus " secret", the pattern initTestCase gives its users:
    // "ann" logs in with "ann secret". A user added with another password could not be watched
    // through Run.
    Run(const DovecotFixture& dovecot, const QString& user, const QString& folder)
        : DovecotWatch(dovecot, user, user + QStringLiteral(" secret"))
    {
        // The base constructor has set the account by now, so the folder is given to a watch that
        // knows its mailbox. A problem with the kept file can be taken right after construction,
        // before a check.
        watch->keepAnnouncedIn(folder);
    }
};

} // namespace

// The server is shared by all tests and keeps its mails between them, so each test has mailboxes
// of its own: ann and bob for the restarts, cy for the broken files. goneIdsAreBounded needs no
// mailbox.
class TestAnnouncedStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void restartAnnouncesOnlyTheNewMail();
    void brokenFileIsToldOnceAndSetAside_data();
    void brokenFileIsToldOnceAndSetAside();
    void goneIdsAreBounded();

private:
    DovecotFixture m_dovecot;
};

void TestAnnouncedStore::initTestCase()
{
    m_dovecot.addUser(QStringLiteral("ann"), QStringLiteral("ann secret"));
    m_dovecot.addUser(QStringLiteral("bob"), QStringLiteral("bob secret"));
    m_dovecot.addUser(QStringLiteral("cy"), QStringLiteral("cy secret"));
    POSTLARK_START_DOVECOT(m_dovecot);
}

void TestAnnouncedStore::restartAnnouncesOnlyTheNewMail()
{
    QTemporaryDir state;
    // A subfolder that does not exist yet: the first run has to create it.
    const QString folder = state.path() + QStringLiteral("/postlark");
    QVERIFY(!m_dovecot.addMail(QStringLiteral("ann"), mail("One")).isEmpty());
    QVERIFY(!m_dovecot.addMail(QStringLiteral("ann"), mail("Two")).isEmpty());
    qint64 fresh = 0;
    {
        // The block ends this run before the next one starts, so what the second run knows of One
        // and Two can come from the state folder alone.
        Run first(m_dovecot, QStringLiteral("ann"), folder);
        QCOMPARE(first.checkAndRead(&fresh), QStringList({"One", "Two"}));
        QCOMPARE(fresh, 2);
        QVERIFY(first.watch->checkedByIds());
        QCOMPARE(first.watch->takeStoreProblem(), QString());
    }
    const QString path = AnnouncedStore(folder, m_dovecot.hostAndPort(), QStringLiteral("ann")).path();
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask strips the file type bits from st_mode; what is left must be read and write for the
    // owner and nothing for others.
    QCOMPARE(info.st_mode & 0777, 0600u);

    // Stopped; a mail arrives; started again: only that mail is new.
    QVERIFY(!m_dovecot.addMail(QStringLiteral("ann"), mail("Three")).isEmpty());
    {
        Run second(m_dovecot, QStringLiteral("ann"), folder);
        QCOMPARE(second.checkAndRead(&fresh), QStringList({"Three"}));
        QCOMPARE(fresh, 1); // what the login question counts
        QCOMPARE(second.checkAndRead(&fresh), QStringList());
        QCOMPARE(fresh, 0);
    }
    {
        // A third start shows that the second run saved Three as well, and kept One and Two while
        // doing so.
        Run third(m_dovecot, QStringLiteral("ann"), folder);
        QCOMPARE(third.checkAndRead(&fresh), QStringList());
        QCOMPARE(fresh, 0);
    }
    // Another mailbox on the same folder has its own file and its own mails.
    QVERIFY(!m_dovecot.addMail(QStringLiteral("bob"), mail("Bob's")).isEmpty());
    Run bob(m_dovecot, QStringLiteral("bob"), folder);
    QCOMPARE(bob.checkAndRead(&fresh), QStringList({"Bob's"}));
    QVERIFY(QFile::exists(path));
}

void TestAnnouncedStore::brokenFileIsToldOnceAndSetAside_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("told");
    // Cut off inside a string, so it does not parse as JSON.
    QTest::newRow("broken") << QByteArray("{\"kind\": \"postlark-announced-mails\", \"ann")
                            << "not a list of mails";
    QTest::newRow("foreign") << QByteArray("{\"kind\": \"something else\", \"version\": 1}")
                             << "not a file of this program";
    // The placeholder becomes the real key, so the file passes as this mailbox's own and fails for
    // the numbers in its list.
    QTest::newRow("ids not strings") << QByteArray(
                                            "{\"kind\": \"postlark-announced-mails\", \"version\": 1, "
                                            "\"mailbox\": \"@KEY@\", \"announced\": [1, 2], \"gone\": []}")
                                     << "not a list of mails";
    QTest::newRow("other mailbox") << QByteArray(
                                          "{\"kind\": \"postlark-announced-mails\", \"version\": 1, "
                                          "\"mailbox\": \"x:110\\nann\", \"announced\": [], \"gone\": []}")
                                   << "another mailbox";
    // The length is given because the text starts with a NUL, where a plain C string would end: 11
    // bytes and the closing NUL make 12.
    QTest::newRow("binary") << QByteArray("\0\xff\xfe garbage", 12) << "not a list of mails";
}

void TestAnnouncedStore::brokenFileIsToldOnceAndSetAside()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, told);
    QTemporaryDir state;
    const QString folder = state.path() + QStringLiteral("/postlark");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const AnnouncedStore store(folder, m_dovecot.hostAndPort(), QStringLiteral("cy"));
    // The key holds a line break, which a JSON string may not contain raw, so it goes in as a
    // backslash and an n. Rows without the placeholder stay as they are.
    text.replace("@KEY@", store.key().toUtf8().replace('\n', "\\n"));
    {
        // The block closes the file, so its bytes are on disk before the run reads it.
        QFile file(store.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QVERIFY(QFile::setPermissions(store.path(), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(!m_dovecot.addMail(QStringLiteral("cy"), mail("Cy one")).isEmpty());

    qint64 fresh = 0;
    Run run(m_dovecot, QStringLiteral("cy"), folder);
    const QString problem = run.watch->takeStoreProblem();
    QVERIFY2(problem.contains(told), qPrintable(problem));
    QCOMPARE(run.watch->takeStoreProblem(), QString()); // told once
    // The mailbox is watched as after a first start, and the file is kept aside.
    QVERIFY(run.checkAndRead(&fresh).contains(QStringLiteral("Cy one")));
    // The file set aside keeps its name and gets a suffix starting with ".bad-"; exactly one may
    // be there.
    const QStringList aside =
        QDir(folder).entryList({QFileInfo(store.path()).fileName() + QStringLiteral(".bad-*")});
    QCOMPARE(aside.size(), 1);
    QFile setAside(folder + QLatin1Char('/') + aside.first());
    QVERIFY(setAside.open(QIODevice::ReadOnly));
    QCOMPARE(setAside.readAll(), text);
    // And a good file takes its place.
    QVERIFY(store.load().problem.isEmpty());
    // Read from disk afresh: the mails announced by the check above were saved under the original
    // name.
    QVERIFY(!store.load().announced.isEmpty());
    QCOMPARE(run.watch->takeStoreProblem(), QString());
}

void TestAnnouncedStore::goneIdsAreBounded()
{
    AnnouncedMails announced;
    QStringList ids;
    for (int i = 0; i < AnnouncedStore::MaxGone + 50; ++i)
        ids << QStringLiteral("id%1").arg(i);
    // All ids are listed first and then added as announced, so the next listing, which lacks them,
    // turns them all into gone ones.
    announced.Follow(ids);
    for (const QString& id : ids)
        announced.Add(id);
    // MaxGone + 50 announced ids vanish at once here, and the one id listed is new.
    QCOMPARE(announced.Follow({QStringLiteral("new")}).size(), 1);
    announced.Add(QStringLiteral("new"));
    QCOMPARE(announced.Gone().size(), AnnouncedStore::MaxGone);
    // A gone mail shown again is not new; one beyond the bound is forgotten.
    const QString kept = announced.Gone().last();
    // Taking the ids still remembered out of the full list leaves the dropped ones, MaxGone + 50 -
    // MaxGone = 50, without assuming which end of the list they were dropped from.
    QStringList forgotten = ids;
    for (const QString& id : announced.Gone())
        forgotten.removeOne(id);
    QCOMPARE(forgotten.size(), 50);
    QVERIFY(announced.Follow({QStringLiteral("new"), kept}).isEmpty());
    // Of the three ids listed, "new" and kept are still known, so the one counted as new is the
    // forgotten id: a mail that returns after the bound dropped it would be announced again.
    QCOMPARE(announced.Follow({QStringLiteral("new"), kept, forgotten.first()}).size(), 1);
}

QTEST_GUILESS_MAIN(TestAnnouncedStore)
#include "tst_announcedstore.moc"
