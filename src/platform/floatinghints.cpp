/*
 * Pins a window's minimum and maximum size to its current size at each show and restores the saved
 * limits once its platform window is exposed. One event filter, a child of the window, watches the
 * widget all the time and the QWindow only while the size is held; a non-null m_held marks that
 * time.
 */
#include "platform/floatinghints.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <QWindow>

namespace {

// Watches the window's shows (on the widget) and its first exposure after
// each (on its platform window).
class FloatingHints : public QObject
{
public:
    explicit FloatingHints(QWidget* window) : QObject(window), m_widget(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Show)
            holdSize();
        else if (watched == m_held && event->type() == QEvent::Expose && m_held->isExposed())
            release();
        // Events are only observed: true would keep them from the window.
        return false;
    }

private:
    void holdSize()
    {
        // Saving the limits again now would record the pinned size as the window's own.
        if (m_held)
            return; // still held from the last show
        QWindow* window = m_widget->windowHandle();
        if (!window)
            return;
        m_minimum = m_widget->minimumSize();
        m_maximum = m_widget->maximumSize();
        if (m_minimum == m_maximum)
            return; // fixed already
        m_widget->setFixedSize(m_widget->size());
        m_held = window;
        window->installEventFilter(this);
    }

    void release()
    {
        m_held->removeEventFilter(this);
        m_held = nullptr;
        m_widget->setMinimumSize(m_minimum);
        m_widget->setMaximumSize(m_maximum);
    }

    QWidget* m_widget;
    QPointer<QWindow> m_held;
    QSize m_minimum;
    QSize m_maximum;
};

} // namespace

void FloatLikeADialog(QWidget* window)
{
    window->installEventFilter(new FloatingHints(window));
}
