/*
 * Turns mouse presses and releases on the label into signals and accepts both events, so the
 * parent widget doesn't get them too.
 */
#include "settings/linklabel.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    emit pressed(event->button());
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    emit released(event->button(), rect().contains(event->position().toPoint()));
    event->accept();
}
