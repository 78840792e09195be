// TWait: the countdown, Stop, discarded input with its beep, modal windows during a wait, nested
// and owned runs, and the control destroyed while it runs.
#include "fakebeeper.h"
#include "platform/wait.h"
#include "platform/waitinputfilter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QtTest>

namespace {

// Counts the input that reaches it.
class InputRecorder : public QWidget
{
public:
    int keys = 0;
    QList<Qt::MouseButton> presses;

protected:
    // The base class is not called, so the event stays accepted and does not travel on to a
    // parent, where it could be counted again.
    void keyPressEvent(QKeyEvent* /*event*/) override { ++keys; }
    void mousePressEvent(QMouseEvent* event) override { presses.append(event->button()); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { presses.append(event->button()); }
};

// The event is only queued here and is delivered when an event loop runs. The queue owns it and
// deletes it, which is why it has to come from new.
void postMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button)
{
    const QPointF at(2, 2);
    QCoreApplication::postEvent(
        target, new QMouseEvent(type, at, target->mapToGlobal(at), button, button, Qt::NoModifier));
}

void postKey(QWidget* target, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QCoreApplication::postEvent(target,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_A, modifiers, QStringLiteral("a")));
}

} // namespace

// Run() spins its own event loop and returns when the count or a stop ends it: true for a count
// that ran out, false for a stop. Whatever should happen during a wait is therefore scheduled with
// timers before Run() is called. Captions of 1000 make the count last for seconds, so that those
// runs end by the stop.
class TestWait : public QObject
{
    Q_OBJECT

private slots:
    void countsDownFromCaption_data();
    void countsDownFromCaption();
    void stopEndsWithoutTimeout();
    void discardsUserInputWithBeep();
    void keysTriggerNoShortcut();
    void modalWindowOpenedDuringWaitTakesInput();
    void nestedRunsKeepTheirOwnCounts();
    void ownedRunIgnoresStop();
    void destroyedWhileRunning();
};

void TestWait::countsDownFromCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("ticks");
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 7abc" counts 7. A result that is not above zero falls back to 15.
    QTest::newRow("number after spaces, text after it") << QStringLiteral("  7abc") << 7;
    QTest::newRow("plain number") << QStringLiteral("3") << 3;
    QTest::newRow("zero counts 15") << QStringLiteral("0") << 15;
    QTest::newRow("negative counts 15") << QStringLiteral("-4") << 15;
    QTest::newRow("no number counts 15") << QStringLiteral("x") << 15;
    QTest::newRow("empty counts 15") << QString() << 15;
}

void TestWait::countsDownFromCaption()
{
    QFETCH(QString, caption);
    QFETCH(int, ticks);

    TWait wait;
    wait.setInterval(5);
    wait.setCaption(caption);
    int timeouts = 0;
    wait.OnTimeout = [&](QObject* sender) {
        QCOMPARE(sender, &wait);
        ++timeouts;
    };
    // Every count the control shows on the way down, seen from the loop it runs.
    QList<int> shown;
    QTimer sampler;
    // An interval of 0 fires whenever the loop has nothing else to do, many times per count of 5
    // ms. The comparison with the last value keeps one entry for each count.
    sampler.setInterval(0);
    connect(&sampler, &QTimer::timeout, this, [&] {
        if (wait.IsRunning() && (shown.isEmpty() || shown.last() != wait.Remaining()))
            shown.append(wait.Remaining());
    });
    sampler.start();

    QVERIFY(wait.Run());
    QCOMPARE(timeouts, 1);
    // With the caption "3" the list has to be 3, 2, 1: it starts at the full number, and 0 is
    // never seen while the wait still says it is running.
    QCOMPARE(shown.size(), ticks);
    QCOMPARE(shown.first(), ticks);
    QCOMPARE(shown.last(), 1);
    QVERIFY(!wait.IsRunning());
}

void TestWait::stopEndsWithoutTimeout()
{
    TWait wait;
    wait.Stop(); // harmless when nothing runs
    wait.setInterval(10);
    wait.setCaption(QStringLiteral("1000"));
    int timeouts = 0;
    wait.OnTimeout = [&](QObject*) { ++timeouts; };
    // Fires after 20 ms, while the full count would take about ten seconds (1000 counts of 10 ms).
    QTimer::singleShot(20, &wait, &TWait::Stop);

    QVERIFY(!wait.Run());
    QCOMPARE(timeouts, 0);
    QVERIFY(!wait.IsRunning());
}

void TestWait::discardsUserInputWithBeep()
{
    // Declared before the wait, so it outlives both the wait and the filter that is given its
    // address.
    FakeBeeper beeper;
    TWait wait;
    (new WaitInputFilter(&wait))->setBeeper(&beeper);
    wait.setInterval(10);
    wait.setCaption(QStringLiteral("1000"));
    InputRecorder target;

    // Ticks of an unrelated timer show that the wait holds back input alone and lets the rest of
    // the program run.
    int otherTimerTicks = 0;
    QTimer otherTimer;
    otherTimer.setInterval(1);
    connect(&otherTimer, &QTimer::timeout, this, [&] { ++otherTimerTicks; });
    otherTimer.start();

    QTimer::singleShot(0, this, [&] {
        postKey(&target);
        postKey(&target, Qt::AltModifier);
        postMouse(&target, QEvent::MouseButtonPress, Qt::LeftButton);
        postMouse(&target, QEvent::MouseButtonPress, Qt::RightButton);
        postMouse(&target, QEvent::MouseButtonDblClick, Qt::LeftButton);
        postMouse(&target, QEvent::MouseButtonDblClick, Qt::RightButton);
        postMouse(&target, QEvent::MouseButtonPress, Qt::MiddleButton);
        // The 30 ms let the queued events be delivered while the wait still runs; stopping at once
        // could let some of them through afterwards.
        QTimer::singleShot(30, &wait, &TWait::Stop);
    });
    QVERIFY(!wait.Run());

    QCOMPARE(target.keys, 0);
    QCOMPARE(target.presses, QList<Qt::MouseButton>{Qt::MiddleButton});
    // Two keys, two presses and two double clicks with the left or right button make six beeps.
    // The middle button passes through and does not beep.
    QCOMPARE(beeper.beeps, 6);
    QVERIFY(otherTimerTicks > 0);

    // Outside a wait the same input arrives again.
    postKey(&target);
    postMouse(&target, QEvent::MouseButtonPress, Qt::LeftButton);
    QTRY_COMPARE(target.keys, 1);
    // The middle press that got through during the wait, plus the left press just posted.
    QTRY_COMPARE(target.presses.size(), 2);
    QCOMPARE(beeper.beeps, 6);
}

void TestWait::keysTriggerNoShortcut()
{
    FakeBeeper beeper;
    TWait wait;
    (new WaitInputFilter(&wait))->setBeeper(&beeper);
    wait.setInterval(10);
    wait.setCaption(QStringLiteral("1000"));
    QWidget window;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), &window);
    shortcut->setContext(Qt::ApplicationShortcut);
    int fired = 0;
    connect(shortcut, &QShortcut::activated, this, [&] { ++fired; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Proves beforehand that this key does trigger the shortcut, so that an unchanged count after
    // the wait means something.
    QTest::keyClick(&window, Qt::Key_F5);
    QCOMPARE(fired, 1);

    QTimer::singleShot(0, this, [&] {
        QTest::keyClick(&window, Qt::Key_F5);
        wait.Stop();
    });
    QVERIFY(!wait.Run());
    QCOMPARE(fired, 1);
    // One click of the key sends a press and a release, but the user must hear a single beep.
    QCOMPARE(beeper.beeps, 1);
}

void TestWait::modalWindowOpenedDuringWaitTakesInput()
{
    FakeBeeper beeper;
    TWait wait;
    (new WaitInputFilter(&wait))->setBeeper(&beeper);
    wait.setInterval(10);
    wait.setCaption(QStringLiteral("1000"));
    InputRecorder behind;
    // Starts at -1 so that a timer that never ran is not taken for a count of zero.
    int keysInDialog = -1;
    int keysAfterDialog = -1;

    QTimer::singleShot(0, this, [&] {
        QDialog dialog;
        auto* field = new InputRecorder;
        field->setParent(&dialog);
        // The dialog is the timer's context, so the call is dropped if the dialog goes first. It
        // runs inside the loop of exec(), which is itself nested in that of the wait.
        QTimer::singleShot(0, &dialog, [&] {
            postKey(field);
            postMouse(field, QEvent::MouseButtonPress, Qt::LeftButton);
            QTimer::singleShot(20, &dialog, [&] {
                keysInDialog = field->keys;
                dialog.accept();
            });
        });
        dialog.exec();
        // The dialog is closed but the wait still runs, so this key must be discarded again. It
        // accounts for the single beep; the key and the press in the dialog make none.
        postKey(&behind);
        QTimer::singleShot(20, this, [&] {
            keysAfterDialog = behind.keys;
            wait.Stop();
        });
    });
    QVERIFY(!wait.Run());

    QCOMPARE(keysInDialog, 1);
    QCOMPARE(keysAfterDialog, 0);
    QCOMPARE(beeper.beeps, 1);
}

void TestWait::nestedRunsKeepTheirOwnCounts()
{
    TWait wait;
    wait.setInterval(5);
    wait.setCaption(QStringLiteral("3"));
    int timeouts = 0;
    bool innerTimedOut = true;
    bool innerRan = false;
    wait.OnTimeout = [&](QObject*) {
        ++timeouts;
        // The outer count ran out while the inner run is still waiting.
        QTimer::singleShot(0, &wait, &TWait::Stop);
    };
    // Starts a second run inside the first, whose count of 3 ends after about 15 ms. Changing the
    // caption to 1000 must not lengthen the outer run. Its timeout then stops the inner one, which
    // returns false, and after that the outer run returns true.
    QTimer::singleShot(1, this, [&] {
        wait.setCaption(QStringLiteral("1000"));
        innerTimedOut = wait.Run();
        innerRan = true;
    });

    QVERIFY(wait.Run());
    QVERIFY(innerRan);
    QVERIFY(!innerTimedOut);
    QCOMPARE(timeouts, 1);
    QVERIFY(!wait.IsRunning());
}

void TestWait::ownedRunIgnoresStop()
{
    TWait wait;
    wait.setInterval(5);
    wait.setCaption(QStringLiteral("1000"));
    int runId = 0;
    // Seen here, after the run: a run that Stop() ended has returned before
    // this check, which then must not outlive the control.
    bool runningAtStopRun = false;
    QTimer::singleShot(1, &wait, &TWait::Stop);
    QTimer::singleShot(20, &wait, [&] {
        runningAtStopRun = wait.IsRunning();
        wait.StopRun(runId);
    });
    // The id is handed over before the waiting starts, so the timer at 20 ms already has it. The
    // plain Stop() at 1 ms must leave this run going; StopRun() with the matching id ends it, and
    // the result is false as for any stop.
    QVERIFY(!wait.RunOwned([&](int id) { runId = id; }));
    QVERIFY(runId != 0);
    QVERIFY(runningAtStopRun);
    QVERIFY(!wait.IsRunning());
}

void TestWait::destroyedWhileRunning()
{
    QPointer<TWait> wait = new TWait;
    new WaitInputFilter(wait);
    wait->setInterval(5);
    wait->setCaption(QStringLiteral("1000"));
    // Deletes the control from within its own Run(). That call has to return false without
    // touching the object again, and the QPointer, which becomes null on deletion, makes the check
    // afterwards possible.
    QTimer::singleShot(10, this, [&] { delete wait.data(); });
    QVERIFY(!wait->Run());
    QVERIFY(wait.isNull());

    // The application-wide input filter went with it.
    InputRecorder target;
    postKey(&target);
    QTRY_COMPARE(target.keys, 1);
}

QTEST_MAIN(TestWait)
#include "tst_wait.moc"
