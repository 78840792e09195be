// Two mailboxes watched side by side in one process, with no window: each
// watch logs in, checks and reads the new mails of its own mailbox on a real
// Dovecot, and nothing one of them learns or holds reaches the other.

#include "dovecotwatch.h"

#include <QtTest/QTest>
#include <memory>

namespace {

QByteArray mail(const QByteArray& from, const QByteArray& subject)
{
    return "From: " + from + "\nSubject: " + subject + "\n\nHello.\n";
}

} // namespace

class TestWatchDovecot : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void twoMailboxesSideBySide();
    void refusalStaysWithItsMailbox();

private:
    DovecotFixture m_dovecot;
};

void TestWatchDovecot::initTestCase()
{
    m_dovecot.addUser(QStringLiteral("ann"), QStringLiteral("ann secret"));
    m_dovecot.addUser(QStringLiteral("bob"), QStringLiteral("bob secret"));
    m_dovecot.addUser(QStringLiteral("cy"), QStringLiteral("cy secret"));
    POSTLARK_START_DOVECOT(m_dovecot);
}

void TestWatchDovecot::twoMailboxesSideBySide()
{
    QVERIFY(!m_dovecot.addMail(QStringLiteral("ann"), mail("Zed <zed@example.org>", "Ann one")).isEmpty());
    QVERIFY(!m_dovecot.addMail(QStringLiteral("ann"), mail("Zed <zed@example.org>", "Ann two")).isEmpty());
    QVERIFY(!m_dovecot.addMail(QStringLiteral("bob"), mail("Yan <yan@example.org>", "Bob one")).isEmpty());
    DovecotWatch ann(m_dovecot, QStringLiteral("ann"), QStringLiteral("ann secret"));
    DovecotWatch bob(m_dovecot, QStringLiteral("bob"), QStringLiteral("bob secret"));

    for (DovecotWatch* watched : {&ann, &bob}) {
        const LoginOutcome outcome = watched->watch->logIn();
        QVERIFY2(outcome.loggedIn(), qPrintable(watched->traces.join('\n')));
        QVERIFY(outcome.encrypted); // through STLS
    }

    // The first checks announce what waits in each mailbox, by the server's ids.
    qint64 annNew = 0;
    qint64 bobNew = 0;
    QCOMPARE(ann.checkAndRead(&annNew), QStringList({"Ann one", "Ann two"}));
    QCOMPARE(bob.checkAndRead(&bobNew), QStringList({"Bob one"}));
    QCOMPARE(annNew, 2);
    QCOMPARE(bobNew, 1);
    QCOMPARE(ann.watch->MailCount(), 2);
    QCOMPARE(bob.watch->MailCount(), 1);
    QVERIFY(ann.watch->checkedByIds());
    QVERIFY(bob.watch->checkedByIds());

    // A turn at one mailbox holds nothing of the other.
    {
        const MailboxExchange::Turn annBusy = ann.watch->exchange().begin(MailboxExchange::Purpose::Tick);
        QVERIFY(annBusy);
        QVERIFY(!ann.watch->exchange().allows(MailboxExchange::Purpose::Tick));
        QVERIFY(bob.watch->exchange().allows(MailboxExchange::Purpose::Tick));
    }

    // New mail for one of them: only that watch finds it.
    QVERIFY(!m_dovecot.addMail(QStringLiteral("bob"), mail("Xia <xia@example.org>", "Bob two")).isEmpty());
    QCOMPARE(ann.checkAndRead(&annNew), QStringList());
    QCOMPARE(bob.checkAndRead(&bobNew), QStringList({"Bob two"}));
    QCOMPARE(annNew, 0);
    QCOMPARE(bobNew, 1);
    QCOMPARE(bob.watch->MailCount(), 2);

    // Each watch talked only to its own mailbox.
    QVERIFY(ann.traces.contains(QStringLiteral("> USER ann")));
    QVERIFY(!ann.traces.contains(QStringLiteral("> USER bob")));
    QVERIFY(bob.traces.contains(QStringLiteral("> USER bob")));
    QVERIFY(!bob.traces.contains(QStringLiteral("> USER ann")));
    for (const QString& text : ann.traces + bob.traces)
        QVERIFY2(!text.contains(QLatin1String("secret")), qPrintable(text));
}

void TestWatchDovecot::refusalStaysWithItsMailbox()
{
    QVERIFY(!m_dovecot.addMail(QStringLiteral("cy"), mail("Wu <wu@example.org>", "Cy one")).isEmpty());
    DovecotWatch cy(m_dovecot, QStringLiteral("cy"), QStringLiteral("cy secret"));
    DovecotWatch wrong(m_dovecot, QStringLiteral("bob"), QStringLiteral("not bob's"));

    const LoginOutcome refused = wrong.watch->logIn();
    QVERIFY(!refused.loggedIn());
    QVERIFY(refused.authRefused); // what its reports found
    QCOMPARE(wrong.checkAndRead(), QStringList({"the server refused the login"}));
    QVERIFY(wrong.watch->lastCheckFailed());
    QCOMPARE(wrong.watch->lastCheckServerWords(), QStringLiteral("-ERR [AUTH] Authentication failed."));

    QVERIFY(cy.watch->logIn().loggedIn());
    QCOMPARE(cy.checkAndRead(), QStringList({"Cy one"}));
    QVERIFY(!cy.watch->lastCheckFailed());
    QVERIFY(wrong.watch->lastCheckFailed());
    QCOMPARE(wrong.watch->lastCheckServerWords(), QStringLiteral("-ERR [AUTH] Authentication failed."));
}

QTEST_GUILESS_MAIN(TestWatchDovecot)
#include "tst_watchdovecot.moc"
