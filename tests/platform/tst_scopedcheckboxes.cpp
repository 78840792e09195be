// Check boxes set for one pass: put back however the pass ends, in the order
// they were set, so that a box whose change resets another comes first.

#include "platform/scopedcheckboxes.h"

#include <QCheckBox>
#include <QtTest/QTest>
#include <memory>
#include <stdexcept>

class TestScopedCheckBoxes : public QObject
{
    Q_OBJECT
private slots:
    void putBack_data();
    void putBack();
    void goneBoxIsLeftAlone();
};

void TestScopedCheckBoxes::putBack_data()
{
    QTest::addColumn<bool>("leaderWas");
    QTest::addColumn<bool>("followerWas");
    QTest::addColumn<bool>("throws");
    // The follower was unticked by hand while the leader was ticked: putting
    // the leader back ticks the follower, and only then does the follower go
    // back to unticked.
    QTest::newRow("follower unticked by hand") << true << false << false;
    QTest::newRow("both ticked") << true << true << false;
    QTest::newRow("both unticked") << false << false << false;
    QTest::newRow("an error leaves the pass") << true << false << true;
}

void TestScopedCheckBoxes::putBack()
{
    QFETCH(bool, leaderWas);
    QFETCH(bool, followerWas);
    QFETCH(bool, throws);
    // As the pop-up box does with the question box: the follower follows
    // every change of the leader.
    QCheckBox leader;
    QCheckBox follower;
    leader.setChecked(leaderWas);
    follower.setChecked(followerWas);
    connect(&leader, &QCheckBox::toggled, &follower, &QCheckBox::setChecked);

    bool offDuring = false;
    const auto pass = [&] {
        const ScopedCheckBoxes options{{&leader, false}, {nullptr, true}, {&follower, false}};
        offDuring = !leader.isChecked() && !follower.isChecked();
        if (throws)
            throw std::runtime_error("the line dropped");
    };
    if (throws)
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, pass());
    else
        pass();

    QVERIFY(offDuring);
    QCOMPARE(leader.isChecked(), leaderWas);
    QCOMPARE(follower.isChecked(), followerWas);
}

void TestScopedCheckBoxes::goneBoxIsLeftAlone()
{
    auto box = std::make_unique<QCheckBox>();
    QCheckBox other;
    other.setChecked(true);
    {
        const ScopedCheckBoxes options{{box.get(), true}, {&other, false}};
        QVERIFY(!other.isChecked());
        box.reset(); // the settings window closed for good
    }
    QVERIFY(other.isChecked());
}

QTEST_MAIN(TestScopedCheckBoxes)
#include "tst_scopedcheckboxes.moc"
