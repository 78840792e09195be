#include "summary/summary.h"

#include "platform/centreonscreen.h"
#include "platform/dialogs.h"
#include "platform/floatinghints.h"
#include "platform/programicons.h"
#include "pop3/headertext.h"
#include "summary/hottracker.h"
#include "summary/summarymailbox.h"

#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <limits>
#include <utility>

namespace {
constexpr int PanelHeight = 39;
// The widths the mailbox column takes from From and Subject, each.
constexpr int MailboxColumnWidth = 120;
} // namespace

TSummary::TSummary(IDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Summary"));
    setWindowTitle(tr("Summary of Mails ( Press  Del to DELETE the selected mail ) "));
    setWindowIcon(SummaryIcon());
    FloatLikeADialog(this); // a tiling desktop floats it as the other windows

    // Laid out for an 8 point face: the desktop's own family at that size.
    QFont face = font();
    face.setPointSize(8);
    setFont(face);

    m_model.setHeaderTexts({tr("No."), tr("From"), tr("Subject"), tr("Size"), tr("Mailbox")});
    m_model.setMailboxNames([this](quint16 slot) { return mailboxName(slot); });
    // A mass removal starts the list afresh; its selection stays where it was.
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (ListView1)
            keepSelection();
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (ListView1)
            restoreSelection();
    });
    resetColumnWidths();

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    Panel1 = panel;
    OK = new QPushButton(tr("&OK"), Panel1);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setGeometry(0, 8, 177, 25);
    OK->setDefault(true);
    OK->setAutoDefault(true);
    connect(OK, &QPushButton::clicked, this, &TSummary::OKClick);

    // 585 x 259 inside is what an outer 593 x 286 frame holds on the desktop
    // this window was laid out for.
    resize(585, 259);
    layoutControls();
}

TSummary::~TSummary()
{
    // The list goes before this window's own part: its last focus events
    // must not reach handlers that use it.
    if (ListView1) {
        ListView1->removeEventFilter(this);
        delete std::exchange(ListView1, nullptr);
    }
}

void TSummary::setHoverDelay(int milliseconds)
{
    m_hoverDelay = milliseconds;
    if (ListView1) {
        if (auto* tracker = ListView1->findChild<HotTracker*>())
            tracker->setDelay(milliseconds);
    }
}

void TSummary::setMailbox(ISummaryMailbox* mailbox)
{
    m_mailboxes[0] = mailbox;
    mailboxesChanged();
}

void TSummary::addMailbox(ISummaryMailbox* mailbox)
{
    if (!mailbox || std::find(m_mailboxes.cbegin(), m_mailboxes.cend(), mailbox) != m_mailboxes.cend())
        return;
    // The first free place; a place is free once its mailbox and rows went.
    const auto free = std::find(m_mailboxes.begin(), m_mailboxes.end(), nullptr);
    if (free != m_mailboxes.end())
        *free = mailbox;
    else if (m_mailboxes.size() <= std::numeric_limits<quint16>::max())
        m_mailboxes.push_back(mailbox);
    mailboxesChanged();
}

void TSummary::removeMailbox(ISummaryMailbox* mailbox)
{
    const auto found = std::find(m_mailboxes.begin(), m_mailboxes.end(), mailbox);
    if (!mailbox || found == m_mailboxes.end())
        return;
    const auto slot = quint16(found - m_mailboxes.begin());
    m_model.removeWhere([this, slot](int row) { return m_model.mailboxAt(row) == slot; });
    *found = nullptr;
    mailboxesChanged();
}

quint16 TSummary::slotOf(ISummaryMailbox* mailbox)
{
    if (!mailbox)
        return 0;
    auto found = std::find(m_mailboxes.cbegin(), m_mailboxes.cend(), mailbox);
    if (found == m_mailboxes.cend()) {
        addMailbox(mailbox);
        found = std::find(m_mailboxes.cbegin(), m_mailboxes.cend(), mailbox);
        if (found == m_mailboxes.cend())
            return 0;
    }
    return quint16(found - m_mailboxes.cbegin());
}

ISummaryMailbox* TSummary::mailboxAt(quint16 slot) const
{
    return slot < m_mailboxes.size() ? m_mailboxes[slot] : nullptr;
}

int TSummary::mailboxCount() const
{
    return int(
        std::count_if(m_mailboxes.cbegin(), m_mailboxes.cend(), [](auto* mailbox) { return mailbox; }));
}

QString TSummary::mailboxName(quint16 slot) const
{
    const ISummaryMailbox* mailbox = mailboxAt(slot);
    return mailbox ? mailbox->name() : QString();
}

void TSummary::mailboxesChanged()
{
    const bool shown = mailboxCount() > 1;
    if (shown == m_model.mailboxColumnShown())
        return;
    m_model.setMailboxColumnShown(shown);
    resetColumnWidths();
    if (ListView1) {
        for (int column = 0; column < m_model.columnCount(); ++column)
            ListView1->setColumnWidth(column, m_columnWidths[size_t(column)]);
    }
    // Sorted by the mailbox, and the column went: the rows all compare equal now.
    m_knownOrder.reset();
    sortList();
}

void TSummary::resetColumnWidths()
{
    // The narrow columns widen where this face would cut a four-digit number
    // or a size of hundreds of Kb.
    const QFontMetrics metrics(font());
    const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    std::vector<int> widths = {std::max(30, metrics.horizontalAdvance(QStringLiteral("0000")) + margin), 250,
                               250,
                               std::max(50, metrics.horizontalAdvance(QStringLiteral("000.00 Kb")) + margin)};
    // What they gained comes out of From and Subject, so that all four fit;
    // so does the mailbox column, where there is one.
    int excess = widths[0] + widths[3] - 80;
    if (m_model.mailboxColumnShown()) {
        widths.push_back(MailboxColumnWidth);
        excess += MailboxColumnWidth;
    }
    widths[1] -= excess / 2;
    widths[2] -= excess - excess / 2;
    m_columnWidths = std::move(widths);
}

void TSummary::AddMail(const QString& number, const QString& from, const QString& subject,
                       const QString& uidl, const QByteArray& headerDigest)
{
    Mail mail;
    mail.number = number.trimmed().toInt();
    mail.octets = m_mailboxes[0] ? m_mailboxes[0]->listedSize() : 0;
    mail.from = from;
    mail.subject = subject;
    mail.uidl = uidl;
    mail.headerDigest = headerDigest;
    insertSorted(mail, 0, number);
}

void TSummary::AddListedMail(const Mail& mail, ISummaryMailbox* mailbox)
{
    insertSorted(mail, slotOf(mailbox), QString::number(mail.number));
}

void TSummary::FollowIds(const QStringList& ids, ISummaryMailbox* mailbox)
{
    const quint16 slot = slotOf(mailbox);
    QHash<QString, int> numberOf;
    numberOf.reserve(ids.size());
    for (int i = 0; i < ids.size(); ++i)
        numberOf.insert(ids[i], i + 1);
    m_model.removeWhere([&](int row) {
        const QString& uidl = m_model.uidlAt(row);
        return m_model.mailboxAt(row) == slot && !uidl.isEmpty() && !numberOf.contains(uidl);
    });
    bool renumbered = false;
    for (int i = 0; i < RowCount(); ++i) {
        if (m_model.mailboxAt(i) != slot || m_model.uidlAt(i).isEmpty())
            continue;
        const int number = numberOf.value(m_model.uidlAt(i));
        if (m_model.hasOwnCaption(i) || m_model.numberAt(i) != number) {
            m_model.renumber(i, number);
            renumbered = true;
        }
    }
    // Numbers keep their order among the rows that stay, but a list sorted
    // by another column may hold them in any order: sort again to be sure.
    if (renumbered) {
        m_knownOrder.reset();
        sortList();
    }
}

void TSummary::Clear(ISummaryMailbox* mailbox)
{
    const quint16 slot = slotOf(mailbox);
    m_model.removeWhere([this, slot](int row) { return m_model.mailboxAt(row) == slot; });
}

int TSummary::RowCount() const
{
    return m_model.rowCount();
}

QString TSummary::cellText(int row, int column) const
{
    return m_model.data(m_model.index(row, column), Qt::DisplayRole).toString();
}

void TSummary::selectRow(int row)
{
    const bool valid = row >= 0 && row < RowCount();
    if (ListView1) {
        if (valid)
            ListView1->setCurrentIndex(m_model.index(row, 0));
        else
            ListView1->selectionModel()->clearSelection();
        return;
    }
    m_selectedSerial = valid ? std::optional<quint64>(m_model.serialAt(row)) : std::nullopt;
}

int TSummary::selectedRow() const
{
    if (ListView1) {
        const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
        return selected.isEmpty() ? -1 : selected.first().row();
    }
    return m_selectedSerial ? m_model.rowOf(*m_selectedSerial) : -1;
}

void TSummary::OKClick()
{
    close();
}

void TSummary::ListView1ColumnClick(int column)
{
    // Negating INT_MIN would overflow; any negative direction sorts alike.
    SortDirection = SortDirection == std::numeric_limits<int>::min() ? 1 : -SortDirection;
    SortColumn = column;
    sortList();
}

int TSummary::ListView1Compare(int a, int b) const
{
    return compareByDirection(m_model.key(a, SortColumn), m_model.key(b, SortColumn));
}

int TSummary::compareByDirection(const SummaryRowKey& a, const SummaryRowKey& b) const
{
    ++m_comparisons;
    const int order = compareSummaryRowKeys(a, b, SortColumn);
    const int direction = (SortDirection > 0) - (SortDirection < 0);
    if (order > 0)
        return -direction;
    if (order < 0)
        return direction;
    return 0;
}

void TSummary::ListView1KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        DeleteSelected();
}

void TSummary::FormResize()
{
    OK->move(Panel1->x() + Panel1->width() / 2 - OK->width() / 2, OK->y());
}

void TSummary::FormActivate()
{
    SortDirection = -1;
}

bool TSummary::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

bool TSummary::eventFilter(QObject* watched, QEvent* event)
{
    if (ListView1 && watched == ListView1) {
        switch (event->type()) {
        case QEvent::FocusIn:
            showSelection(true);
            break;
        case QEvent::FocusOut:
            showSelection(false);
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
                ListView1KeyDown(Qt::Key_Delete);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSummary::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutControls();
}

void TSummary::showEvent(QShowEvent* event)
{
    if (!ListView1)
        buildList();
    QDialog::showEvent(event);
    CentreOnScreen(this);
}

void TSummary::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Hidden by the program (closed), not only minimised by the desktop.
    if (!event->spontaneous())
        dropList();
}

void TSummary::buildList()
{
    auto* list = new QTreeView(this);
    list->setObjectName(QStringLiteral("ListView1"));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSortingEnabled(false); // the window sorts, by its own rules
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setModel(&m_model);
    list->header()->setSectionsClickable(true);
    list->header()->setSectionsMovable(false);
    list->header()->setStretchLastSection(false);
    for (int column = 0; column < m_model.columnCount(); ++column)
        list->setColumnWidth(column, m_columnWidths[size_t(column)]);
    connect(list->header(), &QHeaderView::sectionClicked, this, &TSummary::ListView1ColumnClick);
    auto* tracker = new HotTracker(list);
    tracker->setDelay(m_hoverDelay);
    ListView1 = list;
    list->installEventFilter(this);
    layoutControls();
    showSelection(false);
    restoreSelection();
    list->show();
    // The list takes the focus as the first of the window's controls, unless
    // the user had moved it elsewhere when the window closed.
    if (m_listHadFocus)
        list->setFocus();
    // Where the user left it: the rows laid out now, so that the scroll bar has its range.
    list->doItemsLayout();
    list->verticalScrollBar()->setValue(m_scrolledTo);
}

void TSummary::dropList()
{
    if (!ListView1)
        return;
    keepSelection();
    m_scrolledTo = ListView1->verticalScrollBar()->value();
    // The user's column widths, for the next opening.
    for (int column = 0; column < m_model.columnCount(); ++column)
        m_columnWidths[size_t(column)] = ListView1->columnWidth(column);
    QWidget* focused = focusWidget();
    m_listHadFocus = focused && (focused == ListView1 || ListView1->isAncestorOf(focused));
    QTreeView* list = std::exchange(ListView1, nullptr);
    list->removeEventFilter(this);
    list->hide();
    list->setModel(nullptr);
    // Later: the window may close from inside one of the list's own handlers.
    list->deleteLater();
}

void TSummary::keepSelection()
{
    const int row = selectedRow();
    m_selectedSerial = row >= 0 ? std::optional<quint64>(m_model.serialAt(row)) : std::nullopt;
}

void TSummary::restoreSelection()
{
    const int row = m_selectedSerial ? m_model.rowOf(*m_selectedSerial) : -1;
    m_selectedSerial.reset();
    if (row >= 0) {
        ListView1->selectionModel()->setCurrentIndex(
            m_model.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void TSummary::layoutControls()
{
    // The list fills the window above the panel; the panel runs along the bottom.
    Panel1->setGeometry(0, height() - PanelHeight, width(), PanelHeight);
    if (ListView1)
        ListView1->setGeometry(0, 0, width(), height() - PanelHeight);
    FormResize();
}

void TSummary::showSelection(bool shown)
{
    if (!ListView1)
        return;
    // Without the focus the selected row is drawn like any other row: its
    // highlight takes the colours of an unselected row.
    if (shown) {
        ListView1->setPalette(QPalette());
    } else {
        QPalette hidden = palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            hidden.setColor(group, QPalette::Highlight, hidden.color(group, QPalette::Base));
            hidden.setColor(group, QPalette::HighlightedText, hidden.color(group, QPalette::Text));
        }
        ListView1->setPalette(hidden);
    }
    ListView1->viewport()->update();
}

std::optional<TSummary::Order> TSummary::currentOrder() const
{
    if (SortDirection == 0 || SortColumn < 0 || SortColumn >= m_model.columnCount())
        return std::nullopt;
    return Order{SortColumn, SortDirection > 0 ? 1 : -1};
}

bool TSummary::listIsInCurrentOrder() const
{
    const std::optional<Order> order = currentOrder();
    return !order || RowCount() < 2 || m_knownOrder == order;
}

void TSummary::insertSorted(const Mail& mail, quint16 mailbox, const QString& caption)
{
    // A sorted list takes the new row at its upper bound, after the rows it
    // equals: the place a stable sort of the list with the row appended would
    // give it, found with a binary search's comparisons.
    if (listIsInCurrentOrder()) {
        const SummaryRowKey key = m_model.keyOf(mail, caption, mailbox, SortColumn);
        int low = 0;
        int high = RowCount();
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (compareByDirection(key, m_model.key(middle, SortColumn)) < 0)
                high = middle;
            else
                low = middle + 1;
        }
        m_model.insertAt(low, mail, mailbox, caption);
        m_knownOrder = currentOrder();
        return;
    }
    m_model.insertAt(RowCount(), mail, mailbox, caption);
    sortList();
}

void TSummary::sortList()
{
    const std::optional<Order> order = currentOrder();
    if (!order || listIsInCurrentOrder()) {
        // Every row compares equal, or the rows already stand in this order:
        // a stable sort would change nothing.
        m_knownOrder = order;
        return;
    }
    // Keys are read once per row, so a long list costs n log n comparisons
    // and no more; the views keep their selection through the new order.
    std::vector<std::pair<SummaryRowKey, int>> keyed;
    keyed.reserve(size_t(RowCount()));
    for (int row = 0; row < RowCount(); ++row)
        keyed.emplace_back(m_model.key(row, order->column), row);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        ++m_comparisons;
        const int byKey = compareSummaryRowKeys(a.first, b.first, order->column);
        return order->sign > 0 ? byKey > 0 : byKey < 0;
    });
    std::vector<int> sorted;
    sorted.reserve(keyed.size());
    for (const auto& entry : keyed)
        sorted.push_back(entry.second);
    keyed = {};
    m_model.reorder(sorted);
    m_knownOrder = order;
}

bool TSummary::deleteUnderWay() const
{
    return std::any_of(m_mailboxes.cbegin(), m_mailboxes.cend(),
                       [](const ISummaryMailbox* mailbox) { return mailbox && mailbox->deleteUnderWay(); });
}

void TSummary::holdChecks()
{
    for (ISummaryMailbox* mailbox : m_mailboxes) {
        if (mailbox)
            mailbox->holdChecks();
    }
}

void TSummary::resumeChecks()
{
    for (ISummaryMailbox* mailbox : m_mailboxes) {
        if (mailbox)
            mailbox->resumeChecks();
    }
}

void TSummary::DeleteSelected()
{
    // A Delete key that arrives while a delete talks to a server.
    if (deleteUnderWay())
        return;
    // The checks come back also when an exception leaves: a check may let
    // one through, and the timer must run again all the same.
    holdChecks();
    const QScopeGuard done([this] { resumeChecks(); });

    const int selected = selectedRow();
    if (selected < 0)
        return;
    const ListedMail row = m_model.listed(selected);
    QString question = tr("Are you sure, You want to DELETE mail : ") + VisibleText(row.number);
    if (mailboxCount() > 1)
        question += tr(" of the mailbox %1").arg(VisibleText(mailboxName(row.mailbox)));
    if (m_dialogs.Confirm(question))
        deleteMail(row);
}

void TSummary::deleteMail(const ListedMail& row)
{
    ISummaryMailbox* mailbox = mailboxAt(row.mailbox);
    if (!mailbox)
        return;
    bool isNumber = false;
    const int number = row.number.trimmed().toInt(&isNumber);
    if (!isNumber || number <= 0) {
        m_dialogs.Message(
            tr("Mail %1 has no number on the server; it was not deleted.").arg(VisibleText(row.number)));
        return;
    }
    // A copy: another mailbox's answer comes after this call has returned.
    mailbox->deleteMail(row.mail, [this, row](const DeleteOutcome& outcome) { tellDelete(row, outcome); });
}

void TSummary::tellDelete(const ListedMail& row, const DeleteOutcome& outcome)
{
    const QString shownNumber = VisibleText(row.number);
    switch (outcome.result) {
    case DeleteOutcome::Result::Deleted: {
        // The list may have changed while the server was asked; the row is
        // found again by its serial, not by its place.
        const quint64 serial = row.serial;
        m_model.removeWhere([this, serial](int shown) { return m_model.serialAt(shown) == serial; });
        return;
    }
    case DeleteOutcome::Result::Busy:
        m_dialogs.Message(
            tr("Mail %1 was not deleted: a mail check is running. Try again when it has finished.")
                .arg(shownNumber));
        return;
    case DeleteOutcome::Result::NoLogin:
        m_dialogs.Message(tr("Mail %1 was not deleted: %2").arg(shownNumber, outcome.detail));
        return;
    case DeleteOutcome::Result::Refused:
        m_dialogs.Message(
            tr("The server did not delete mail %1 : %2").arg(shownNumber, VisibleText(outcome.detail)));
        return;
    case DeleteOutcome::Result::NoAnswer:
        m_dialogs.Message(tr("Mail %1 was not deleted: the server did not answer.").arg(shownNumber));
        return;
    case DeleteOutcome::Result::Changed:
        // The rows no longer name the server's mails: the re-check lists them
        // afresh. Rows that carry the server's ids follow their mails anyway.
        if (row.mail.uidl.isEmpty()) {
            const quint16 slot = row.mailbox;
            m_model.removeWhere([this, slot](int shown) { return m_model.mailboxAt(shown) == slot; });
        }
        m_dialogs.Message(
            tr("The mailbox has changed since mail %1 was listed; it was not deleted.").arg(shownNumber));
        return;
    case DeleteOutcome::Result::NotAsked:
        m_dialogs.Message(tr("Mail %1 was not deleted: the server could not be asked whether it is still the "
                             "mail listed.")
                              .arg(shownNumber));
        return;
    }
}
