#include "summarybench.h"

#include "fakedialogs.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "scriptedpop3server.h"
#include "summary/summary.h"
#include "summary/summarymailbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTreeView>
#include <algorithm>

namespace {

constexpr int DistinctSizes = 1000;

// A client whose MsgSize is set by LIST n against an in-process mailbox of
// mails of many sizes, as the check leaves it before each AddMail. As the
// summary's mailbox it deletes nothing.
class SizeSource : public ISummaryMailbox
{
public:
    SizeSource()
    {
        QRandomGenerator random(7);
        QList<QByteArray> mails;
        for (int i = 0; i < DistinctSizes; ++i)
            mails << "Subject: s\r\n\r\n" + QByteArray(random.bounded(100, 60000), 'x') + "\r\n";
        m_server.serveMailbox(QStringLiteral("ann"), QStringLiteral("pw"), mails);
        m_server.listen();
        m_wait.setInterval(1000);
        pop.setWait(&m_wait);
        pop.setHost(m_server.address());
        pop.setUserName(QStringLiteral("ann"));
        pop.setPassWord(QStringLiteral("pw"));
    }
    ~SizeSource() override { pop.Quit(); }
    bool deleteUnderWay() const override { return false; }
    void holdChecks() override {}
    void resumeChecks() override {}
    void deleteMail(const Mail&, const std::function<void(const DeleteOutcome&)>&) override {}
    qint64 listedSize() const override { return pop.MsgSize(); }
    QString name() const override { return pop.UserName(); }
    void use(int row)
    {
        pop.setMsgNum(row % DistinctSizes + 1);
        pop.List();
    }
    TPop3Client pop;

private:
    TWait m_wait;
    ScriptedPop3Server m_server;
};

QString word(QRandomGenerator& random, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QChar(u'a' + random.bounded(26)));
    return text;
}

} // namespace

SummaryFigures measureSummary(int rows, int clickRounds)
{
    SummaryFigures figures;
    figures.rows = rows;
    SizeSource sizes;
    FakeDialogs dialogs;
    TSummary summary(dialogs);
    summary.setMailbox(&sizes);
    // Sorted by sender, the order a user who clicked once leaves behind. The
    // window is hidden, as it is while a pass adds rows.
    summary.ListView1ColumnClick(1);

    QRandomGenerator random(42);
    Samples adds;
    const quint64 comparisonsBefore = summary.ComparisonCount();
    for (int i = 0; i < rows; ++i) {
        sizes.use(i);
        const QString from = QStringLiteral(" ") + word(random, 6) + QStringLiteral(" <") + word(random, 5) +
                             QStringLiteral("@example.org>");
        const QString subject =
            QStringLiteral(" ") + word(random, 12) + QStringLiteral(" ") + word(random, 8);
        QElapsedTimer clock;
        clock.start();
        summary.AddMail(QString::number(i + 1), from, subject);
        adds.add(clock.nsecsElapsed());
    }
    figures.addComparisons = summary.ComparisonCount() - comparisonsBefore;
    figures.addTotalMs = adds.totalMs();
    figures.addPerRowUs = figures.addTotalMs * 1000.0 / rows;

    // A click sorts and the shown window repaints: both are in the figure.
    summary.show();
    QCoreApplication::processEvents();
    for (int column = 0; column < summary.columnCount(); ++column) {
        Samples clicks;
        for (int click = 0; click < 2 * clickRounds; ++click) { // both directions in turn
            QElapsedTimer clock;
            clock.start();
            summary.ListView1ColumnClick(column);
            QCoreApplication::processEvents();
            clicks.add(clock.nsecsElapsed());
        }
        figures.clickMs << clicks.median() / 1e6;
    }
    return figures;
}
