/*
 * Swallows key presses and left or right mouse presses across the application while a wait runs.
 * The wait's runStarted and runEnded signals push and pop entries of m_runs; the filter is
 * installed with the first entry and removed with the last. eventFilter() lets input go on when a
 * newer modal window or pop-up is open or when passesThrough() accepts its target.
 */
#include "platform/waitinputfilter.h"

#include "platform/beeper.h"
#include "platform/wait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

namespace {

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

WaitInputFilter::WaitInputFilter(TWait* wait) : QObject(wait)
{
    connect(wait, &TWait::runStarted, this, &WaitInputFilter::runStarted);
    connect(wait, &TWait::runEnded, this, &WaitInputFilter::runEnded);
}

WaitInputFilter::~WaitInputFilter()
{
    // Destroyed with its wait while runs are still on the stack.
    if (!m_runs.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}

// The beeper is not owned and must outlive its use here; null brings back the platform's sound.
void WaitInputFilter::setBeeper(IBeeper* beeper)
{
    m_beeper = beeper;
}

void WaitInputFilter::setPassThrough(QWidget* widget)
{
    m_passThrough.emplace_back(widget);
}

void WaitInputFilter::runStarted()
{
    // Recorded for each run, so a dialog that was already open when the wait began stays blocked,
    // while one opened later takes input.
    m_runs.push_back({QApplication::activeModalWidget(), QApplication::activePopupWidget()});
    if (m_runs.size() == 1)
        QCoreApplication::instance()->installEventFilter(this);
}

void WaitInputFilter::runEnded()
{
    // A filter attached in the middle of a run gets that run's end without its start, and
    // pop_back() on an empty vector is undefined.
    if (m_runs.empty())
        return;
    m_runs.pop_back();
    if (m_runs.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool WaitInputFilter::inNewerModalLoop() const
{
    const RunStart& start = m_runs.back();
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* popup = QApplication::activePopupWidget();
    return (modal && modal != start.modal) || (popup && popup != start.popup);
}

// The event must be one of the four input types that eventFilter() checks for: whatever is not a
// key event is cast to QMouseEvent.
bool WaitInputFilter::passesThrough(QObject* watched, QEvent* event) const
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
    // A widget deleted since it was registered leaves a null QPointer, which matches nothing.
    return std::any_of(m_passThrough.begin(), m_passThrough.end(), [target](const QPointer<QWidget>& widget) {
        return widget && (widget == target || widget->isAncestorOf(target));
    });
}

bool WaitInputFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The empty check has to come first, since inNewerModalLoop() reads m_runs.back().
    if (m_runs.empty() || !isUserTarget(watched) || inNewerModalLoop())
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    const bool input = type == QEvent::ShortcutOverride || type == QEvent::KeyPress ||
                       type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (input && passesThrough(watched, event))
        return QObject::eventFilter(watched, event);

    switch (type) {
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
        // Other buttons, such as the middle one, go on to the widgets without a beep.
        if (button == Qt::LeftButton || button == Qt::RightButton) {
            beep();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WaitInputFilter::beep()
{
    (m_beeper ? *m_beeper : platformBeeper()).Beep();
}
