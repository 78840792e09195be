#include "settings/linklabel.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TLinkLabel::mousePressEvent(QMouseEvent* event)
{
    emit pressed(event->button());
    event->accept();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    emit released(event->button(), rect().contains(event->position().toPoint()));
    event->accept();
}
