/*
 * Shows the mailbox list as rows of a tree and turns button clicks into calls on that list. The
 * rows are never edited in place: a click changes MailboxList, its changed() signal runs
 * refresh(), and that rebuilds the rows and sets the buttons. A row's position equals its index in
 * MailboxList::entries(), so row 0 is the login window's mailbox, which Change, Switch and Remove
 * refuse. Until attach() has run the list pointer is null and the buttons stay disabled.
 */
#include "settings/mailboxespage.h"

#include "platform/dialogs.h"
#include "settings/mailboxlist.h"
#include "settings/mailboxwindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels set in the constructor, and refresh() gives tooltips to
// the columns from ServerColumn through OnColumn.
enum Column
{
    ServerColumn,
    UserColumn,
    LoginColumn,
    OnColumn
};

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

MailboxesPage::MailboxesPage(IDialogs& dialogs, QWidget* parent) : QWidget(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Mailboxes"));
    MailboxTree = new QTreeWidget(this);
    MailboxTree->setObjectName(QStringLiteral("MailboxTree"));
    MailboxTree->setHeaderLabels({tr("Server"), tr("User"), tr("Login"), tr("On")});
    MailboxTree->setRootIsDecorated(false);
    MailboxTree->setAllColumnsShowFocus(true);
    MailboxTree->setSelectionMode(QAbstractItemView::SingleSelection);
    MailboxTree->header()->setStretchLastSection(false);
    MailboxTree->header()->setSectionResizeMode(ServerColumn, QHeaderView::Stretch);
    for (const Column column : {UserColumn, LoginColumn, OnColumn})
        MailboxTree->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    connect(MailboxTree, &QTreeWidget::itemSelectionChanged, this, &MailboxesPage::updateButtons);
    // A double click acts as Change does, but only where that button is enabled, so on the first
    // row it does nothing.
    connect(MailboxTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ChangeBtn->isEnabled())
            changeClick();
    });

    AddBtn = button(tr("&Add..."), "AddBtn", this);
    ChangeBtn = button(tr("C&hange..."), "ChangeBtn", this);
    SwitchBtn = button(tr("Switch o&ff"), "SwitchBtn", this);
    RemoveBtn = button(tr("&Remove"), "RemoveBtn", this);
    connect(AddBtn, &QPushButton::clicked, this, &MailboxesPage::addClick);
    connect(ChangeBtn, &QPushButton::clicked, this, &MailboxesPage::changeClick);
    connect(SwitchBtn, &QPushButton::clicked, this, &MailboxesPage::switchClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &MailboxesPage::removeClick);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    for (QPushButton* b : {AddBtn, ChangeBtn, SwitchBtn, RemoveBtn}) {
        b->setMinimumWidth(0);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(MailboxTree, 1);
    layout->addLayout(buttons);
    updateButtons();
}

void MailboxesPage::attach(MailboxList& list, IMailboxProbe& probe, IServerFinder& finder)
{
    m_list = &list;
    m_probe = &probe;
    m_finder = &finder;
    // Later changes reach the rows through this signal, which is why the click handlers don't
    // refresh them.
    connect(&list, &MailboxList::changed, this, &MailboxesPage::refresh);
    refresh();
}

int MailboxesPage::selectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = MailboxTree->selectedItems();
    // Single selection leaves at most one item, and every row is top-level, so its position is the
    // list index.
    return selected.isEmpty() ? -1 : MailboxTree->indexOfTopLevelItem(selected.first());
}

void MailboxesPage::selectIndex(int index)
{
    MailboxTree->clearSelection();
    // An index without a row, such as -1, yields null here and leaves nothing selected.
    if (QTreeWidgetItem* item = MailboxTree->topLevelItem(index)) {
        item->setSelected(true);
        MailboxTree->setCurrentItem(item);
    }
}

// The rows from the list; the selection stays on its row where it can.
void MailboxesPage::refresh()
{
    // Read before clear(), which takes the selection away with the items.
    const int selected = selectedIndex();
    MailboxTree->clear();
    if (!m_list) {
        updateButtons();
        return;
    }
    const QList<SavedMailbox> mailboxes = m_list->entries();
    for (int i = 0; i < mailboxes.size(); ++i) {
        const SavedMailbox& mailbox = mailboxes.at(i);
        auto* item = new QTreeWidgetItem(MailboxTree);
        // Before the first login the login window names no mailbox yet.
        item->setText(ServerColumn,
                      i == 0 && mailbox.address.isEmpty() ? tr("(not logged in yet)") : mailbox.address);
        item->setText(UserColumn, mailbox.user);
        item->setText(LoginColumn, mailbox.signIn ? tr("Sign-in") : tr("Password"));
        item->setText(OnColumn, mailbox.enabled ? tr("On") : tr("Off"));
        const QString tip = i == 0
                                ? tr("%1: the login window's mailbox, changed there").arg(mailbox.shownName())
                                : mailbox.shownName();
        for (int column = ServerColumn; column <= OnColumn; ++column)
            item->setToolTip(column, tip);
    }
    // With the last of four rows removed, selected is 3 and three rows remain, so min(3, 2)
    // selects row 2, the new last one. With no selection, -1 stays -1.
    selectIndex(std::min(selected, int(mailboxes.size()) - 1));
    // Called outright because the selection may not change, as right after attach() with no row
    // selected, and Add would then stay disabled.
    updateButtons();
}

void MailboxesPage::showEvent(QShowEvent* event)
{
    // The login window's mailbox may have changed since: its login saves it.
    refresh();
    QWidget::showEvent(event);
}

void MailboxesPage::updateButtons()
{
    const int index = selectedIndex();
    // The first row is the login window's: it is changed there, and always on.
    const bool other = m_list && index >= 1;
    AddBtn->setEnabled(m_list != nullptr);
    ChangeBtn->setEnabled(other);
    SwitchBtn->setEnabled(other);
    RemoveBtn->setEnabled(other);
    // Testing other first keeps entry() from being called without a list; with no usable row the
    // text falls back to "Switch off".
    SwitchBtn->setText(other && !m_list->entry(index).enabled ? tr("Switch o&n") : tr("Switch o&ff"));
}

void MailboxesPage::openWindow(int index)
{
    if (!m_list || !m_probe || !m_finder)
        return;
    auto* window = new MailboxWindow(*m_list, *m_probe, *m_finder, m_dialogs, index, this);
    // open() returns at once, so the window has to outlive this method; it deletes itself when
    // closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::WindowModal);
    window->open();
}

void MailboxesPage::addClick()
{
    // No row has the index -1, so it stands for a new mailbox.
    openWindow(-1);
}

void MailboxesPage::changeClick()
{
    // Checked here as well as by the button's state, since the slot is public and can be called
    // directly.
    if (const int index = selectedIndex(); index >= 1)
        openWindow(index);
}

void MailboxesPage::tellFailure(const QString& error)
{
    m_dialogs.Message(tr("The list of mailboxes could not be saved : ") + error);
}

void MailboxesPage::switchClick()
{
    const int index = selectedIndex();
    if (!m_list || index < 1)
        return;
    QString error;
    // The list saves before it changes its entry and signals only on success, so after a failure
    // the row keeps showing the old state.
    if (!m_list->setEnabled(index, !m_list->entry(index).enabled, &error))
        tellFailure(error);
}

void MailboxesPage::removeClick()
{
    const int index = selectedIndex();
    if (!m_list || index < 1)
        return;
    // Fetched ahead of the question, whose wording depends on whether a sign-in or a password
    // would be lost.
    const SavedMailbox mailbox = m_list->entry(index);
    // Removing cannot be undone: Enter alone answers No.
    if (!m_dialogs.ConfirmRisk(
            mailbox.signIn
                ? tr("Remove the mailbox %1 and its sign-in with the provider?").arg(mailbox.shownName())
                : tr("Remove the mailbox %1 and its saved password?").arg(mailbox.shownName())))
        return;
    QString error;
    if (!m_list->remove(index, &error))
        tellFailure(error);
}
