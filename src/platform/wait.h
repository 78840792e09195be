// TWait: the countdown that every wait for a server runs while the event loop keeps turning.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

// The countdown: Run() counts Caption's number down by one every Interval ms
// while the event loop keeps turning. It needs only QtCore; in a program with
// windows a WaitInputFilter (platform/waitinputfilter.h) discards the user's
// input during its runs.
//
// Runs may nest (a timer that fires during a wait may start another wait);
// each run keeps its own count, and an outer run whose count runs out ends as
// soon as the runs inside it have returned.
class TWait : public QObject
{
    Q_OBJECT
public:
    explicit TWait(QObject* parent = nullptr);
    ~TWait() override;

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);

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

    bool IsRunning() const { return !m_runs.empty(); }
    // The innermost counting run's remaining ticks; 0 when none runs.
    int Remaining() const;

    std::function<void(QObject* sender)> OnTimeout;

signals:
    // A run is about to turn its loop; runStarted and runEnded nest as the
    // runs do. A run that the control's destruction ends sends no runEnded.
    void runStarted();
    // A run has returned.
    void runEnded();

private:
    struct RunFrame;
    bool runFrame(RunFrame& frame, const std::function<void(int runId)>& started);
    void tick(RunFrame& frame);
    static void endFrame(RunFrame& frame);

    QString m_caption;
    int m_interval = 1000;
    int m_lastRunId = 0;
    std::vector<RunFrame*> m_runs; // innermost last; each lives on its Run's stack
};
