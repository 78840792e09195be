#include "summary/summary.h"

#include "platform/centreonscreen.h"
#include "platform/dialogs.h"
#include "platform/floatinghints.h"
#include "platform/programicons.h"
#include "pop3/headertext.h"
#include "summary/hottracker.h"
#include "summary/summarymailbox.h"
#include "summary/summaryrow.h"

#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {
constexpr int PanelHeight = 39;
constexpr int ColumnCount = 4;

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

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(ColumnCount);
    ListView1->setHeaderLabels({tr("No."), tr("From"), tr("Subject"), tr("Size")});
    // The narrow columns widen where this face would cut a four-digit number
    // or a size of hundreds of Kb.
    const QFontMetrics metrics(face);
    const int margin = 2 * ListView1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    int widths[ColumnCount] = {std::max(30, metrics.horizontalAdvance(QStringLiteral("0000")) + margin), 250,
                               250,
                               std::max(50, metrics.horizontalAdvance(QStringLiteral("000.00 Kb")) + margin)};
    // What they gained comes out of From and Subject, so that all four fit.
    const int excess = widths[0] + widths[3] - 80;
    widths[1] -= excess / 2;
    widths[2] -= excess - excess / 2;
    for (int column = 0; column < ColumnCount; ++column)
        ListView1->setColumnWidth(column, widths[column]);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSortingEnabled(false); // the window sorts, by its own rules
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->setStretchLastSection(false);
    ListView1->installEventFilter(this);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &TSummary::ListView1ColumnClick);
    m_hotTracker = new HotTracker(ListView1);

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

    showSelection(false);
    // 585 x 259 inside is what an outer 593 x 286 frame holds on the desktop
    // this window was laid out for.
    resize(585, 259);
    layoutControls();
}

TSummary::~TSummary()
{
    // The list is destroyed after this window's own part: its last focus
    // events must not reach handlers that use it.
    ListView1->removeEventFilter(this);
}

void TSummary::setHoverDelay(int milliseconds)
{
    m_hotTracker->setDelay(milliseconds);
}

void TSummary::AddMail(const QString& number, const QString& from, const QString& subject,
                       const QString& uidl, const QByteArray& headerDigest)
{
    SummaryRow row;
    row.number = number;
    row.mail.octets = m_mailbox ? m_mailbox->listedSize() : 0;
    row.mail.from = from;
    row.mail.subject = subject;
    row.mail.uidl = uidl;
    row.mail.headerDigest = headerDigest;
    row.serial = ++m_nextSerial;
    QTreeWidgetItem* item = MakeSummaryRow(row);
    insertSorted(item);
}

void TSummary::AddListedMail(const Mail& mail)
{
    SummaryRow row;
    row.number = QString::number(mail.number);
    row.mail = mail;
    row.mail.headerText.clear(); // the box's text; the list keeps none
    row.serial = ++m_nextSerial;
    insertSorted(MakeSummaryRow(row));
}

void TSummary::FollowIds(const QStringList& ids)
{
    QHash<QString, int> numberOf;
    numberOf.reserve(ids.size());
    for (int i = 0; i < ids.size(); ++i)
        numberOf.insert(ids[i], i + 1);
    bool renumbered = false;
    for (int i = RowCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i);
        const SummaryRow row = SummaryRowOf(item);
        if (row.mail.uidl.isEmpty())
            continue;
        const auto found = numberOf.constFind(row.mail.uidl);
        if (found == numberOf.constEnd()) {
            delete ListView1->takeTopLevelItem(i);
        } else if (row.number != QString::number(*found)) {
            SetSummaryRowNumber(item, QString::number(*found));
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

void TSummary::Clear()
{
    ListView1->clear();
}

int TSummary::RowCount() const
{
    return ListView1->topLevelItemCount();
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

int TSummary::ListView1Compare(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const
{
    ++m_comparisons;
    const int order =
        compareSummaryRowKeys(summaryRowKey(a, SortColumn), summaryRowKey(b, SortColumn), SortColumn);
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
    if (watched == ListView1) {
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
    QDialog::showEvent(event);
    CentreOnScreen(this);
}

void TSummary::layoutControls()
{
    // The list fills the window above the panel; the panel runs along the bottom.
    Panel1->setGeometry(0, height() - PanelHeight, width(), PanelHeight);
    ListView1->setGeometry(0, 0, width(), height() - PanelHeight);
    FormResize();
}

void TSummary::showSelection(bool shown)
{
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
    if (SortDirection == 0 || SortColumn < 0 || SortColumn >= ColumnCount)
        return std::nullopt;
    return Order{SortColumn, SortDirection > 0 ? 1 : -1};
}

bool TSummary::listIsInCurrentOrder() const
{
    const std::optional<Order> order = currentOrder();
    return !order || RowCount() < 2 || m_knownOrder == order;
}

void TSummary::insertSorted(QTreeWidgetItem* item)
{
    // A sorted list takes the new row at its upper bound, after the rows it
    // equals: the place a stable sort of the list with the row appended would
    // give it, found with a binary search's comparisons.
    if (listIsInCurrentOrder()) {
        int low = 0;
        int high = RowCount();
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (ListView1Compare(item, ListView1->topLevelItem(middle)) < 0)
                high = middle;
            else
                low = middle + 1;
        }
        ListView1->insertTopLevelItem(low, item);
        m_knownOrder = currentOrder();
        return;
    }
    ListView1->addTopLevelItem(item);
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

    QTreeWidgetItem* current = ListView1->currentItem();
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();

    // Keys are read once per row; the rows are taken out and put back in one
    // step each, so a long list costs n log n comparisons and no more.
    const QList<QTreeWidgetItem*> items = ListView1->invisibleRootItem()->takeChildren();
    std::vector<std::pair<SummaryRowKey, QTreeWidgetItem*>> keyed;
    keyed.reserve(size_t(items.size()));
    for (QTreeWidgetItem* item : items)
        keyed.emplace_back(summaryRowKey(item, order->column), item);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        ++m_comparisons;
        const int byKey = compareSummaryRowKeys(a.first, b.first, order->column);
        return order->sign > 0 ? byKey > 0 : byKey < 0;
    });
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(items.size());
    for (const auto& entry : keyed)
        sorted.append(entry.second);
    ListView1->addTopLevelItems(sorted);

    if (current)
        ListView1->selectionModel()->setCurrentIndex(ListView1->indexFromItem(current),
                                                     QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
    m_knownOrder = order;
}

void TSummary::removeRow(quint64 serial)
{
    // The list may have been rebuilt while the server was asked; the row is
    // found again by its serial, not by a pointer kept across the waits.
    for (int i = 0; i < RowCount(); ++i) {
        if (SummaryRowOf(ListView1->topLevelItem(i)).serial == serial) {
            delete ListView1->takeTopLevelItem(i);
            return;
        }
    }
}

void TSummary::DeleteSelected()
{
    // A Delete key that arrives while this delete talks to the server.
    if (m_mailbox && m_mailbox->deleteUnderWay())
        return;
    // The checks come back also when an exception leaves: a check may let
    // one through, and the timer must run again all the same.
    if (m_mailbox)
        m_mailbox->holdChecks();
    const QScopeGuard done([this] {
        if (m_mailbox)
            m_mailbox->resumeChecks();
    });

    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (!selected.isEmpty()) {
        const SummaryRow row = SummaryRowOf(selected.first());
        if (m_dialogs.Confirm(tr("Are you sure, You want to DELETE mail : ") + VisibleText(row.number)))
            deleteMail(row);
    }
}

void TSummary::deleteMail(const SummaryRow& row)
{
    if (!m_mailbox)
        return;
    bool isNumber = false;
    const int number = row.number.trimmed().toInt(&isNumber);
    if (!isNumber || number <= 0) {
        m_dialogs.Message(
            tr("Mail %1 has no number on the server; it was not deleted.").arg(VisibleText(row.number)));
        return;
    }
    m_mailbox->deleteMail(row.mail, [this, &row](const DeleteOutcome& outcome) { tellDelete(row, outcome); });
}

void TSummary::tellDelete(const SummaryRow& row, const DeleteOutcome& outcome)
{
    const QString shownNumber = VisibleText(row.number);
    switch (outcome.result) {
    case DeleteOutcome::Result::Deleted:
        removeRow(row.serial);
        return;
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
        if (row.mail.uidl.isEmpty())
            Clear();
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
