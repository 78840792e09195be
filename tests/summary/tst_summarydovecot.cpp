// The summary window's delete against the real Dovecot: the chosen mail
// leaves the server, the others stay.

#include "app/summarymailbox.h"
#include "checkandlist.h"
#include "dovecotfixture.h"
#include "fakedialogs.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "summary/summary.h"
#include "watch/mailboxwatch.h"

#include <QTimer>
#include <QtTest/QTest>

namespace {

// Builds a bare message with LF line ends. With bodyLines 0 it is the two header lines and the
// blank line alone.
QByteArray mail(const QByteArray& subject, int bodyLines)
{
    QByteArray text = "From: Ann Example <ann@example.org>\nSubject: " + subject + "\n\n";
    for (int i = 0; i < bodyLines; ++i)
        text += "Body line " + QByteArray::number(i) + "\n";
    return text;
}

// Reads the subjects from column 2 and sorts them, so the comparisons below do not depend on the
// order in which the list shows its rows.
QStringList sortedSubjects(const TSummary& summary)
{
    QStringList subjects;
    for (int row = 0; row < summary.RowCount(); ++row)
        subjects << summary.cellText(row, 2);
    subjects.sort();
    return subjects;
}

} // namespace

class TestSummaryDovecot : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void deleteRemovesOnlyTheChosenMail();

private:
    DovecotFixture m_dovecot;
};

void TestSummaryDovecot::initTestCase()
{
    POSTLARK_START_DOVECOT(m_dovecot);
}

void TestSummaryDovecot::deleteRemovesOnlyTheChosenMail()
{
    const QString user = m_dovecot.user();
    // The three body lengths differ, so the mails differ in size as well as in subject.
    for (const auto& [subject, lines] : {std::pair{"One", 2}, {"Two", 5}, {"Three", 9}})
        QVERIFY(!m_dovecot.addMail(user, mail(subject, lines)).isEmpty());

    TWait wait;
    wait.setInterval(10);
    MailboxWatch watch(wait);
    TPop3Client& pop = watch.client();
    pop.setTimeOut(1000);
    pop.setCaFile(m_dovecot.caFile()); // for its STLS
    watch.setAccount(
        {QStringLiteral("127.0.0.1:%1").arg(m_dovecot.port()), user, m_dovecot.password(), {}, false});
    // Filled through OnDisplay with displayed lines that are -ERR replies, bare or behind "< ", so
    // a refused command fails the test even if the final list looks right.
    QStringList errors;
    pop.OnDisplay = [&errors](QObject*, const QString& text) {
        if (text.startsWith(QLatin1String("-ERR")) || text.startsWith(QLatin1String("< -ERR")))
            errors << text;
    };

    FakeDialogs dialogs;
    TSummary summary(dialogs);
    QTimer timer1;
    // The last callback checks and lists again, which is how the summary comes to show the
    // server's state after the delete.
    SummaryMailbox mailbox(
        watch, timer1, [] { return true; }, [&] { checkAndList(watch, summary); });
    summary.setMailbox(&mailbox);

    checkAndList(watch, summary);
    // The space after "Subject:" stays in the cell text, hence " One". Sorted, " Three" comes
    // before " Two".
    QCOMPARE(sortedSubjects(summary), QStringList({" One", " Three", " Two"}));
    int chosen = -1;
    for (int row = 0; row < summary.RowCount(); ++row) {
        if (summary.cellText(row, 2) == QLatin1String(" Two"))
            chosen = row;
    }
    // The row was looked up by subject because its position is not assumed.
    summary.selectRow(chosen);

    summary.DeleteSelected();

    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.join('\n')));
    // Counts the files in the Maildir, so this result does not rely on what the client believes.
    QCOMPARE(m_dovecot.mailCount(user), 2);
    // The re-check listed what the server now holds.
    QCOMPARE(sortedSubjects(summary), QStringList({" One", " Three"}));
    QCOMPARE(pop.ProtocolState(), pop3Disconnected);

    // A fresh session sees the same two mails.
    summary.Clear();
    // The list is already empty here, so the subjects compared below can only come from the check
    // that follows.
    watch.forgetAnnounced();
    checkAndList(watch, summary);
    QCOMPARE(sortedSubjects(summary), QStringList({" One", " Three"}));
}

QTEST_MAIN(TestSummaryDovecot)
#include "tst_summarydovecot.moc"
