// The one-exchange-at-a-time guard: who may begin while what holds the
// mailbox, and that every turn is given back however its scope ends.

#include "pop3/mailboxexchange.h"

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
        holding.deletion = guard.holdForDelete();
    if (held == Held::Exchange || held == Held::DeleteAndItsRecheck)
        holding.exchange = guard.begin();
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
    QTest::addColumn<Held>("held");
    QTest::addColumn<bool>("free");
    QTest::addColumn<bool>("exchangeBegins");
    QTest::addColumn<bool>("deleteHolds");
    QTest::newRow("nothing held") << Held::Nothing << true << true << true;
    // A tick or a key let through by a running check's waits.
    QTest::newRow("an exchange runs") << Held::Exchange << false << false << true;
    // The delete's own re-check still begins; a second delete does not.
    QTest::newRow("a delete holds it") << Held::Delete << false << true << false;
    QTest::newRow("the delete's re-check runs") << Held::DeleteAndItsRecheck << false << false << false;
}

void TestMailboxExchange::whoMayBegin()
{
    QFETCH(Held, held);
    QFETCH(bool, free);
    QFETCH(bool, exchangeBegins);
    QFETCH(bool, deleteHolds);
    MailboxExchange guard;
    const Holding holding = hold(guard, held);

    QCOMPARE(guard.isFree(), free);
    QCOMPARE(guard.isRunning(), held == Held::Exchange || held == Held::DeleteAndItsRecheck);
    QCOMPARE(guard.isHeldForDelete(), held == Held::Delete || held == Held::DeleteAndItsRecheck);
    {
        const MailboxExchange::Turn second = guard.begin();
        QCOMPARE(bool(second), exchangeBegins);
    }
    {
        const MailboxExchange::Turn second = guard.holdForDelete();
        QCOMPARE(bool(second), deleteHolds);
    }
    // A refused turn gives back nothing it did not take.
    QCOMPARE(guard.isRunning(), held == Held::Exchange || held == Held::DeleteAndItsRecheck);
    QCOMPARE(guard.isHeldForDelete(), held == Held::Delete || held == Held::DeleteAndItsRecheck);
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
    MailboxExchange guard;
    bool heldInside = false;
    const auto run = [&] {
        const MailboxExchange::Turn turn = forDelete ? guard.holdForDelete() : guard.begin();
        heldInside = bool(turn) && !guard.isFree();
        if (throws)
            throw std::runtime_error("the line dropped");
    };
    if (throws)
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, run());
    else
        run();

    QVERIFY(heldInside);
    QVERIFY(guard.isFree());
    // And the next one begins.
    const MailboxExchange::Turn next = forDelete ? guard.holdForDelete() : guard.begin();
    QVERIFY(next);
}

void TestMailboxExchange::movedTurnIsGivenBackOnce()
{
    MailboxExchange guard;
    std::optional<MailboxExchange::Turn> kept;
    {
        MailboxExchange::Turn turn = guard.begin();
        kept.emplace(std::move(turn));
    }
    // The moved-from turn went out of scope: the exchange still runs.
    QVERIFY(guard.isRunning());
    QVERIFY(!guard.begin());

    // Assigning over a turn gives back what it held.
    MailboxExchange other;
    MailboxExchange::Turn assigned = other.begin();
    assigned = std::move(*kept);
    QVERIFY(other.isFree());
    QVERIFY(guard.isRunning());
    kept.reset();
    QVERIFY(guard.isRunning());
    assigned = MailboxExchange::Turn();
    QVERIFY(guard.isFree());
}

QTEST_GUILESS_MAIN(TestMailboxExchange)
#include "tst_mailboxexchange.moc"
