// TWait: the countdown control that every wait for a server runs; the event loop keeps turning.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class IBeeper;

// The countdown control: Run() counts Caption's number down by one every
// Interval ms while the event loop keeps turning, and discards the user's key
// presses and mouse-button presses anywhere in the application, each with a
// beep. It draws the remaining count when visible.
//
// A modal window or pop-up menu opened during a wait runs a loop of its own
// and takes input as usual until it closes.
//
// Runs may nest (a timer that fires during a wait may start another wait);
// each run keeps its own count, and an outer run whose count runs out ends as
// soon as the runs inside it have returned.
class TWait : public QWidget
{
    Q_OBJECT
public:
    explicit TWait(QWidget* parent = nullptr);
    ~TWait() override;

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);
    // Beeps for discarded input; the default is the platform's sound.
    void setBeeper(IBeeper* beeper);

    // The start count that Caption gives: the number at its start after any
    // spaces, or 15 when that is no positive number.
    static int StartCount(const QString& caption);

    // Runs the countdown. Returns when Stop() is called (false) or when the
    // count runs out (true, after OnTimeout). A caption that gives no positive
    // number counts as 15.
    bool Run();
    // Ends the innermost run started by Run() without OnTimeout; harmless
    // when none runs.
    void Stop();

    // How an owned run ends besides StopRun(): when the count runs out
    // (Countdown), or never (Untimed, for a wait that is sure to end).
    enum class Limit
    {
        Countdown,
        Untimed
    };
    // A run that only its caller ends: started receives the run's id before
    // the loop starts, and StopRun(id), the count (with Limit::Countdown) or
    // the control's destruction ends it. Stop() leaves it alone, so a handler
    // stopping its own wait cannot end a wait of another caller. Returns true
    // when the count ran out.
    bool RunOwned(const std::function<void(int runId)>& started, Limit limit = Limit::Countdown);
    // Ends that run without OnTimeout; harmless when it has already ended.
    void StopRun(int runId);

    // Input to widget (and to what it holds) is never discarded: a way out
    // of a wait that the user must be able to take, such as a Cancel button.
    void setPassThrough(QWidget* widget);

    bool IsRunning() const { return !m_runs.empty(); }
    // The innermost counting run's remaining ticks; 0 when none runs.
    int Remaining() const;

    std::function<void(QObject* sender)> OnTimeout;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RunFrame;
    bool runFrame(RunFrame& frame, const std::function<void(int runId)>& started);
    void tick(RunFrame& frame);
    static void endFrame(RunFrame& frame);
    static bool inNewerModalLoop(const RunFrame& frame);
    void beep();
    // Whether the input event for watched goes to a pass-through widget.
    bool passesThrough(QObject* watched, QEvent* event) const;

    QString m_caption;
    int m_interval = 1000;
    int m_lastRunId = 0;
    std::vector<RunFrame*> m_runs; // innermost last; each lives on its Run's stack
    IBeeper* m_beeper = nullptr;
    std::vector<QPointer<QWidget>> m_passThrough;
};
