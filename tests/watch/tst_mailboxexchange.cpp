// The one-exchange-at-a-time guard: who may begin while what holds the
// mailbox, and that every turn is given back however its scope ends.

#include "watch/mailboxexchange.h"

#include <QtTest/QTest>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {
enum class Held
{
    Nothing,
    Exchange,
    Delete,
    DeleteAndItsRecheck
};

// The turns that make the mailbox held as the row says.
struct Holding
{
    MailboxExchange::Turn exchange;
    MailboxExchange::Turn deletion;
};

Holding hold(MailboxExchange& guard, Held held)
{
    Holding holding;
    if (held == Held::Delete || held == Held::DeleteAndItsRecheck)
        holding.deletion = guard.begin(MailboxExchange::Purpose::Delete);
    if (held == Held::Exchange || held == Held::DeleteAndItsRecheck)
        holding.exchange = guard.begin(held == Held::Exchange ? MailboxExchange::Purpose::Tick
                                                              : MailboxExchange::Purpose::Recheck);
    return holding;
}
} // namespace

class TestMailboxExchange : public QObject
{
    Q_OBJECT
private slots:
    void whoMayBegin_data();
    void whoMayBegin();
    void givenBackOnEveryWayOut_data();
    void givenBackOnEveryWayOut();
    void movedTurnIsGivenBackOnce();
};

void TestMailboxExchange::whoMayBegin_data()
{
    // Whether each purpose may begin: login, tick, command, re-check, delete.
    QTest::addColumn<Held>("held");
    QTest::addColumn<QList<bool>>("allowed");
    QTest::newRow("nothing held") << Held::Nothing << QList<bool>{true, true, true, true, true};
    // A tick or a key let through by a running check's waits.
    QTest::newRow("an exchange runs") << Held::Exchange << QList<bool>{false, false, false, false, false};
    // The delete's own re-check still begins; ticks, commands and a second delete do not.
    QTest::newRow("a delete holds it") << Held::Delete << QList<bool>{true, false, false, true, false};
    QTest::newRow("the delete's re-check runs")
        << Held::DeleteAndItsRecheck << QList<bool>{false, false, false, false, false};
}

void TestMailboxExchange::whoMayBegin()
{
    QFETCH(Held, held);
    QFETCH(QList<bool>, allowed);
    using Purpose = MailboxExchange::Purpose;
    const QList<Purpose> purposes{Purpose::Login, Purpose::Tick, Purpose::Command, Purpose::Recheck,
                                  Purpose::Delete};
    MailboxExchange guard;
    const Holding holding = hold(guard, held);
    const bool running = held == Held::Exchange || held == Held::DeleteAndItsRecheck;
    const bool heldForDelete = held == Held::Delete || held == Held::DeleteAndItsRecheck;

    QCOMPARE(guard.isRunning(), running);
    QCOMPARE(guard.isHeldForDelete(), heldForDelete);
    for (int i = 0; i < purposes.size(); ++i) {
        QCOMPARE(guard.allows(purposes[i]), allowed[i]);
        const MailboxExchange::Turn second = guard.begin(purposes[i]);
        QCOMPARE(bool(second), allowed[i]);
        if (second)
            QVERIFY(purposes[i] == Purpose::Delete ? guard.isHeldForDelete() : guard.isRunning());
    }
    // A refused turn gives back nothing it did not take.
    QCOMPARE(guard.isRunning(), running);
    QCOMPARE(guard.isHeldForDelete(), heldForDelete);
}

void TestMailboxExchange::givenBackOnEveryWayOut_data()
{
    QTest::addColumn<bool>("forDelete");
    QTest::addColumn<bool>("throws");
    QTest::newRow("exchange, ends") << false << false;
    QTest::newRow("exchange, an error leaves") << false << true;
    QTest::newRow("delete, ends") << true << false;
    QTest::newRow("delete, an error leaves") << true << true;
}

void TestMailboxExchange::givenBackOnEveryWayOut()
{
    QFETCH(bool, forDelete);
    QFETCH(bool, throws);
    const MailboxExchange::Purpose purpose =
        forDelete ? MailboxExchange::Purpose::Delete : MailboxExchange::Purpose::Tick;
    MailboxExchange guard;
    bool heldInside = false;
    const auto run = [&] {
        const MailboxExchange::Turn turn = guard.begin(purpose);
        heldInside = bool(turn) && !guard.allows(MailboxExchange::Purpose::Tick);
        if (throws)
            throw std::runtime_error("the line dropped");
    };
    if (throws)
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, run());
    else
        run();

    QVERIFY(heldInside);
    QVERIFY(!guard.isRunning() && !guard.isHeldForDelete());
    // And the next one begins.
    const MailboxExchange::Turn next = guard.begin(purpose);
    QVERIFY(next);
}

void TestMailboxExchange::movedTurnIsGivenBackOnce()
{
    MailboxExchange guard;
    std::optional<MailboxExchange::Turn> kept;
    {
        MailboxExchange::Turn turn = guard.begin(MailboxExchange::Purpose::Tick);
        kept.emplace(std::move(turn));
    }
    // The moved-from turn went out of scope: the exchange still runs.
    QVERIFY(guard.isRunning());
    QVERIFY(!guard.begin(MailboxExchange::Purpose::Recheck));

    // Assigning over a turn gives back what it held.
    MailboxExchange other;
    MailboxExchange::Turn assigned = other.begin(MailboxExchange::Purpose::Command);
    assigned = std::move(*kept);
    QVERIFY(!other.isRunning());
    QVERIFY(guard.isRunning());
    kept.reset();
    QVERIFY(guard.isRunning());
    assigned = MailboxExchange::Turn();
    QVERIFY(!guard.isRunning());
}

QTEST_GUILESS_MAIN(TestMailboxExchange)
#include "tst_mailboxexchange.moc"
