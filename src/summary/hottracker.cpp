/*
 * Turns the viewport's mouse events into a delayed selection: each move restarts one single-shot
 * timer, whose timeout selects the row at the last stored position.
 */
#include "summary/hottracker.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>

HotTracker::HotTracker(QAbstractItemView* list) : QObject(list), m_list(list), m_viewport(list->viewport())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &HotTracker::selectRowUnderPointer);
    // Moves without a pressed button reach the viewport only with tracking on.
    m_viewport->setMouseTracking(true);
    m_viewport->installEventFilter(this);
}

bool HotTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::MouseMove:
            // Viewport coordinates, the ones indexAt() expects.
            m_pointer = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_timer.start();
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            // Otherwise the timeout could select a row the pointer has already left.
            m_timer.stop();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void HotTracker::selectRowUnderPointer()
{
    const QModelIndex row = m_list->indexAt(m_pointer);
    // Empty space below the rows gives an invalid index and keeps the selection.
    if (row.isValid() && !m_list->selectionModel()->isSelected(row))
        m_list->setCurrentIndex(row);
}
