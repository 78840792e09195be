// PopMenu: the tray menu and its items.
#pragma once

#include <QMenu>

class QAction;

// The tray menu. Its items are always enabled; "&Check Now" is the default
// item, shown in bold, and "&Enabled" carries a check mark at start.
class PopMenu : public QMenu
{
    Q_OBJECT
public:
    explicit PopMenu(QWidget* parent = nullptr);

    QAction* CheckNow1 = nullptr;
    QAction* MailSummary1 = nullptr;
    QAction* N4 = nullptr;
    QAction* RunMailer1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Enabled = nullptr;
    QAction* Options1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;

    // The items that run a command, in menu order (no separators).
    QList<QAction*> commands() const;
};
