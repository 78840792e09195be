/*
 * Builds the tray menu in its constructor, in the order the user sees, and keeps a pointer to each
 * entry for others to connect to.
 */
#include "app/popmenu.h"

#include <QAction>

namespace {
// The menu owns the action that addAction() creates, so nothing here deletes it.
QAction* addMenuItem(QMenu& menu, const char* name, const QString& caption)
{
    QAction* action = menu.addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QAction* addMenuSeparator(QMenu& menu, const char* name)
{
    QAction* separator = menu.addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}
} // namespace

PopMenu::PopMenu(QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("popmenu"));
    CheckNow1 = addMenuItem(*this, "CheckNow1", tr("&Check Now"));
    MailSummary1 = addMenuItem(*this, "MailSummary1", tr("&Mail Summary"));
    N4 = addMenuSeparator(*this, "N4");
    RunMailer1 = addMenuItem(*this, "RunMailer1", tr("&Run Messenger"));
    N2 = addMenuSeparator(*this, "N2");
    Enabled = addMenuItem(*this, "Enabled", tr("&Enabled"));
    Options1 = addMenuItem(*this, "Options1", tr("&Settings..."));
    Help1 = addMenuItem(*this, "Help1", tr("&Help"));
    N1 = addMenuSeparator(*this, "N1");
    Exit1 = addMenuItem(*this, "Exit1", tr("&Exit"));

    // The desktop's menus have no look of their own for a default item, so
    // it is marked the way the user knows it: in bold.
    setDefaultAction(CheckNow1);
    // font() returns a copy, so the bold font has to be set back on the action.
    QFont bold = CheckNow1->font();
    bold.setBold(true);
    CheckNow1->setFont(bold);

    // A click flips the mark before triggered is emitted, so a handler reads the new state.
    // setChecked() emits toggled but not triggered.
    Enabled->setCheckable(true);
    Enabled->setChecked(true);
}

QList<QAction*> PopMenu::commands() const
{
    return {CheckNow1, MailSummary1, RunMailer1, Enabled, Options1, Help1, Exit1};
}
