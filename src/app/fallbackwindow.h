// FallbackWindow: the tray menu as a window of its own, for a desktop without a notification area.
#pragma once

#include <QWidget>

class QLabel;
class PopMenu;

// Shown when the desktop has no notification area, or refuses the icon, so
// that the program stays reachable: the tray menu's commands as buttons and
// the tooltip's text. Closing it only minimises it; "&Exit" ends the program.
class FallbackWindow : public QWidget
{
    Q_OBJECT
public:
    explicit FallbackWindow(PopMenu& menu, QWidget* parent = nullptr);

    void setStatusText(const QString& text);
    QString statusText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_status = nullptr;
};
