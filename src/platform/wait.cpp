#include "platform/wait.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace {

constexpr int DefaultCount = 15;

} // namespace

// The state of one Run. It lives on that Run's stack, so nested runs never
// share a count, and the control's destructor can tell a running Run that
// the control is gone.
struct TWait::RunFrame
{
    int id = 0;
    bool owned = false;
    bool counting = true;
    int count = 0;
    bool ended = false;
    bool timedOut = false;
    bool controlDestroyed = false;
    QEventLoop loop;
    QTimer timer;
};

TWait::TWait(QObject* parent) : QObject(parent) {}

TWait::~TWait()
{
    // A Run still on the stack must return without touching this object.
    for (RunFrame* frame : m_runs) {
        frame->controlDestroyed = true;
        endFrame(*frame);
    }
}

void TWait::setCaption(const QString& caption)
{
    m_caption = caption;
}

void TWait::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    for (RunFrame* frame : m_runs)
        frame->timer.setInterval(std::max(1, m_interval));
}

int TWait::StartCount(const QString& caption)
{
    qsizetype i = 0;
    while (i < caption.size() && caption.at(i) == QLatin1Char(' '))
        ++i;
    long long count = 0;
    for (; i < caption.size() && caption.at(i).isDigit() && caption.at(i).unicode() < 128; ++i) {
        count = count * 10 + (caption.at(i).unicode() - '0');
        if (count > INT_MAX) {
            count = INT_MAX;
            break;
        }
    }
    return count > 0 ? static_cast<int>(count) : DefaultCount;
}

bool TWait::Run()
{
    RunFrame frame;
    return runFrame(frame, {});
}

bool TWait::RunOwned(const std::function<void(int runId)>& started, Limit limit)
{
    RunFrame frame;
    frame.owned = true;
    frame.counting = limit == Limit::Countdown;
    return runFrame(frame, started);
}

bool TWait::runFrame(RunFrame& frame, const std::function<void(int runId)>& started)
{
    frame.id = m_lastRunId == INT_MAX ? 1 : m_lastRunId + 1;
    m_lastRunId = frame.id;
    emit runStarted();
    m_runs.push_back(&frame);

    if (frame.counting) {
        frame.count = StartCount(m_caption);
        frame.timer.setInterval(std::max(1, m_interval));
        connect(&frame.timer, &QTimer::timeout, this, [this, &frame] { tick(frame); });
        frame.timer.start();
    }
    if (started)
        started(frame.id);

    // A run stopped before its loop starts must not wait: exec() would
    // forget the earlier exit().
    if (!frame.ended)
        frame.loop.exec();

    if (frame.controlDestroyed)
        return frame.timedOut;
    m_runs.erase(std::find(m_runs.begin(), m_runs.end(), &frame));
    emit runEnded();
    return frame.timedOut;
}

void TWait::tick(RunFrame& frame)
{
    if (frame.ended)
        return;
    --frame.count;
    if (frame.count > 0)
        return;
    frame.timedOut = true;
    endFrame(frame);
    // A copy: the handler may replace OnTimeout or destroy this control.
    const auto handler = OnTimeout;
    if (handler)
        handler(this);
}

void TWait::endFrame(RunFrame& frame)
{
    frame.ended = true;
    frame.timer.stop();
    frame.loop.exit(0);
}

void TWait::Stop()
{
    for (auto it = m_runs.rbegin(); it != m_runs.rend(); ++it) {
        if (!(*it)->owned && !(*it)->ended) {
            endFrame(**it);
            return;
        }
    }
}

void TWait::StopRun(int runId)
{
    for (RunFrame* frame : m_runs) {
        if (frame->id == runId) {
            endFrame(*frame);
            return;
        }
    }
}

int TWait::Remaining() const
{
    for (auto it = m_runs.rbegin(); it != m_runs.rend(); ++it) {
        if ((*it)->counting)
            return (*it)->count;
    }
    return 0;
}
