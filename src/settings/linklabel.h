// LinkLabel: a label that reports presses and releases, for the About page's web link.
#pragma once

#include <QLabel>

// A label that reports mouse presses and releases, so that its window can
// colour it while pressed and open its address on a click. The release is
// reported even when the pointer left the label meanwhile (the pressed widget
// keeps the mouse until the button goes up).
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void pressed(Qt::MouseButton button);
    // inside: the release happened over the label.
    void released(Qt::MouseButton button, bool inside);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
