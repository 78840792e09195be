// HotTracker: selects the list row under a pointer that rests on it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

class QAbstractItemView;
class QWidget;

// Track-select for a list: the row under a pointer that has rested on it for
// a moment becomes the selected row. "Rested" means no pointer movement for
// the delay, so sweeping across the list selects nothing on the way.
class HotTracker : public QObject
{
    Q_OBJECT
public:
    explicit HotTracker(QAbstractItemView* list);

    int delay() const { return m_timer.interval(); }
    void setDelay(int milliseconds) { m_timer.setInterval(milliseconds); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectRowUnderPointer();

    QAbstractItemView* m_list;
    QWidget* m_viewport; // kept: the list may be half destroyed when its viewport's last events come
    QTimer m_timer;
    QPoint m_pointer;
};
