#include "platform/wait.h"

#include "platform/beeper.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace {

constexpr int DefaultCount = 15;

IBeeper& platformBeeper()
{
    static QtBeeper beeper;
    return beeper;
}

bool isUserTarget(const QObject* watched)
{
    return watched->isWidgetType() || watched->isWindowType();
}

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
    // A modal window or pop-up opened during the run has an event loop of its
    // own, which takes input as usual.
    QPointer<QWidget> modalAtStart;
    QPointer<QWidget> popupAtStart;
    QEventLoop loop;
    QTimer timer;
};

TWait::TWait(QWidget* parent) : QWidget(parent) {}

TWait::~TWait()
{
    // A Run still on the stack must return without touching this object.
    for (RunFrame* frame : m_runs) {
        frame->controlDestroyed = true;
        endFrame(*frame);
    }
    if (!m_runs.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}

void TWait::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void TWait::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    for (RunFrame* frame : m_runs)
        frame->timer.setInterval(std::max(1, m_interval));
}

void TWait::setBeeper(IBeeper* beeper)
{
    m_beeper = beeper;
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
    frame.modalAtStart = QApplication::activeModalWidget();
    frame.popupAtStart = QApplication::activePopupWidget();
    if (m_runs.empty())
        QCoreApplication::instance()->installEventFilter(this);
    m_runs.push_back(&frame);

    if (frame.counting) {
        frame.count = StartCount(m_caption);
        frame.timer.setInterval(std::max(1, m_interval));
        connect(&frame.timer, &QTimer::timeout, this, [this, &frame] { tick(frame); });
        frame.timer.start();
    }
    update();
    if (started)
        started(frame.id);

    // A run stopped before its loop starts must not wait: exec() would
    // forget the earlier exit().
    if (!frame.ended)
        frame.loop.exec();

    if (frame.controlDestroyed)
        return frame.timedOut;
    m_runs.erase(std::find(m_runs.begin(), m_runs.end(), &frame));
    if (m_runs.empty())
        QCoreApplication::instance()->removeEventFilter(this);
    update();
    return frame.timedOut;
}

void TWait::tick(RunFrame& frame)
{
    if (frame.ended)
        return;
    --frame.count;
    update();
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

QSize TWait::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(QStringLiteral("0000")) + 8, metrics.height() + 4};
}

void TWait::paintEvent(QPaintEvent* /*event*/)
{
    if (!IsRunning())
        return;
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(Remaining()));
}

void TWait::setPassThrough(QWidget* widget)
{
    m_passThrough.emplace_back(widget);
}

bool TWait::passesThrough(QObject* watched, QEvent* event) const
{
    if (m_passThrough.empty())
        return false;
    // Input reaches the window first and then the widget inside it that it
    // is meant for: the key's focus widget, the widget under the mouse.
    QWidget* target = nullptr;
    if (watched->isWidgetType())
        target = static_cast<QWidget*>(watched);
    else if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        target = QApplication::focusWidget();
    else
        target = QApplication::widgetAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    if (!target)
        return false;
    return std::any_of(m_passThrough.begin(), m_passThrough.end(), [target](const QPointer<QWidget>& widget) {
        return widget && (widget == target || widget->isAncestorOf(target));
    });
}

bool TWait::eventFilter(QObject* watched, QEvent* event)
{
    if (m_runs.empty() || !isUserTarget(watched) || inNewerModalLoop(*m_runs.back()))
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    const bool input = type == QEvent::ShortcutOverride || type == QEvent::KeyPress ||
                       type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (input && passesThrough(watched, event))
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claiming the key keeps it from triggering a shortcut; the key press
        // that follows is then discarded below, with its beep.
        event->accept();
        return true;
    case QEvent::KeyPress:
        beep();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton) {
            beep();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TWait::inNewerModalLoop(const RunFrame& frame)
{
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* popup = QApplication::activePopupWidget();
    return (modal && modal != frame.modalAtStart) || (popup && popup != frame.popupAtStart);
}

void TWait::beep()
{
    (m_beeper ? *m_beeper : platformBeeper()).Beep();
}
