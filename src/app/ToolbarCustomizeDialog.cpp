/*
 * Builds a two-list dialog in which the right list is the working toolbar and the left list is
 * derived from it. Each item carries its command id and, for left-list items, the kTable row it
 * came from. Every edit that changes the right list's contents (add, remove, reset) is followed by
 * fillAvailable(), which recomputes the left list, and by updateButtons(), which sets which
 * buttons are enabled. Moving keeps the same set of ids, so it skips the refill. ids() reads the
 * final order straight from the right list.
 */
#include "ToolbarCustomizeDialog.h"

#include "HelpPages.h"
#include "ToolbarButtons.h"
#include "ToolbarImages.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The item data roles: the command id (0 for a separator), and the table row, which is -1 when the
// item was not made from a particular row.
constexpr int kIdRole = Qt::UserRole;
constexpr int kTableRowRole = Qt::UserRole + 1;

} // namespace

ToolbarCustomizeDialog::ToolbarCustomizeDialog(const QList<uint32_t> &current, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Customize Toolbar"));
    m_available = new QListWidget(this);
    m_current = new QListWidget(this);
    // Both lists rerun updateButtons() when their selection changes, which ties Add to the left
    // selection and Remove, Up and Down to the right one.
    for (QListWidget *list : {m_available, m_current}) {
        list->setIconSize(QSize(24, 24));
        list->setMinimumSize(220, 320);
        connect(list, &QListWidget::itemSelectionChanged, this, &ToolbarCustomizeDialog::updateButtons);
    }
    connect(m_available, &QListWidget::itemDoubleClicked, this, &ToolbarCustomizeDialog::addSelected);
    connect(m_current, &QListWidget::itemDoubleClicked, this, &ToolbarCustomizeDialog::removeSelected);

    auto *add = new QPushButton(QStringLiteral("&Add ->"), this);
    auto *remove = new QPushButton(QStringLiteral("<- &Remove"), this);
    auto *up = new QPushButton(QStringLiteral("Move &Up"), this);
    auto *down = new QPushButton(QStringLiteral("Move &Down"), this);
    auto *resetButton = new QPushButton(QStringLiteral("R&eset"), this);
    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    // The order matters: updateButtons() takes index 0 as Add and indices 1 to 3 as the others.
    m_selectionButtons = {add, remove, up, down};
    connect(add, &QPushButton::clicked, this, &ToolbarCustomizeDialog::addSelected);
    connect(remove, &QPushButton::clicked, this, &ToolbarCustomizeDialog::removeSelected);
    connect(up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(resetButton, &QPushButton::clicked, this, &ToolbarCustomizeDialog::reset);
    connect(help, &QPushButton::clicked, this, [] { HelpPages::open(QLatin1String(HelpPages::kInterface)); });

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(up);
    right->addWidget(down);
    right->addStretch();
    right->addWidget(resetButton);
    right->addWidget(help);

    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button only emits rejected, so it is routed to accept() to make the dialog end as
    // accepted.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::accept);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("A&vailable toolbar buttons:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("&Current toolbar buttons:"), this), 0, 2);
    grid->addWidget(m_available, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(m_current, 1, 2);
    grid->addLayout(right, 1, 3);
    grid->addWidget(close, 2, 0, 1, 4);

    // The stored ids are appended in order with row -1, so duplicates and ids the table lacks are
    // kept; an id the table lacks shows as "(unknown button N)".
    for (uint32_t id : current)
        appendCurrent(id, -1);
    // The left list is filled only after the right one, because it is derived from ids().
    fillAvailable();
    // Sets the starting enabled state, including the case where neither list has a current item.
    updateButtons();
}

QListWidgetItem *ToolbarCustomizeDialog::makeItem(uint32_t id, int tableRow)
{
    // A valid tableRow picks that exact row, so the second row of an id keeps its own label and
    // image. Otherwise find() gives the first row, or null for an id the table does not hold.
    const auto rows = ToolbarButtons::table();
    const ToolbarButtons::Button *button =
        tableRow >= 0 && tableRow < int(rows.size()) ? &rows[tableRow] : ToolbarButtons::find(id);
    auto *item = new QListWidgetItem;
    item->setData(kIdRole, id);
    item->setData(kTableRowRole, tableRow);
    // Id 0 is shown as the separator whatever row was found.
    if (id == 0) {
        item->setText(QStringLiteral("Separator"));
    } else if (button) {
        // trimmed() drops label padding such as the trailing space of "Customize Columns ".
        item->setText(QString::fromLatin1(button->label).trimmed());
        item->setIcon(ToolbarImages::icon(button->image));
    } else {
        item->setText(QStringLiteral("(unknown button %1)").arg(id));
    }
    return item;
}

void ToolbarCustomizeDialog::fillAvailable()
{
    m_available->clear();
    // The separator is offered first on every refill, since it may stand on the toolbar any number
    // of times.
    m_available->addItem(makeItem(0, -1));
    for (int row : ToolbarButtons::availableRows(ids()))
        m_available->addItem(makeItem(ToolbarButtons::table()[row].id, row));
}

void ToolbarCustomizeDialog::appendCurrent(uint32_t id, int row)
{
    // Right-list items carry only the id; their label and icon come from the id's first table row.
    QListWidgetItem *item = makeItem(id, -1);
    // A row below 0 or past the end appends, and a row equal to count() also lands at the end. The
    // new item becomes current.
    if (row < 0 || row > m_current->count())
        m_current->addItem(item);
    else
        m_current->insertItem(row, item);
    m_current->setCurrentItem(item);
}

QList<uint32_t> ToolbarCustomizeDialog::ids() const
{
    QList<uint32_t> result;
    for (int i = 0; i < m_current->count(); ++i)
        result << m_current->item(i)->data(kIdRole).toUInt();
    return result;
}

void ToolbarCustomizeDialog::addSelected()
{
    QListWidgetItem *item = m_available->currentItem();
    if (!item)
        return;
    // A new button goes before the selected one, as the desktop's toolbar dialogs do.
    const int at = m_current->currentRow();
    appendCurrent(item->data(kIdRole).toUInt(), at);
    // The row is read before fillAvailable() clears the list and deletes this item. The same index
    // then falls on the entry that followed the added one, clamped to the last entry. After adding
    // a separator it stays on the separator.
    const int availableRow = m_available->row(item);
    fillAvailable();
    m_available->setCurrentRow(std::min(availableRow, m_available->count() - 1));
    updateButtons();
}

void ToolbarCustomizeDialog::removeSelected()
{
    const int row = m_current->currentRow();
    if (row < 0)
        return;
    // takeItem() detaches the item without deleting it, so the item is deleted here. Removing a
    // separator leaves the left list's buttons unchanged.
    delete m_current->takeItem(row);
    fillAvailable();
    updateButtons();
}

void ToolbarCustomizeDialog::moveSelected(int step)
{
    const int row = m_current->currentRow();
    const int to = row + step;
    // A move past either end is ignored: Up on row 0, or Down on the last row, does nothing.
    if (row < 0 || to < 0 || to >= m_current->count())
        return;
    // Taking and reinserting keeps the same item and its data. Making it current again keeps the
    // selection on it, so repeated presses keep moving it.
    QListWidgetItem *item = m_current->takeItem(row);
    m_current->insertItem(to, item);
    m_current->setCurrentItem(item);
}

void ToolbarCustomizeDialog::reset()
{
    // Replaces the whole list with the defaults, separators included; the last default appended
    // ends up current.
    m_current->clear();
    for (uint32_t id : ToolbarButtons::defaults())
        appendCurrent(id, -1);
    fillAvailable();
    updateButtons();
}

void ToolbarCustomizeDialog::updateButtons()
{
    // Guards against calls that arrive before the four buttons are stored.
    if (m_selectionButtons.size() != 4)
        return;
    m_selectionButtons[0]->setEnabled(m_available->currentItem() != nullptr);
    const bool chosen = m_current->currentItem() != nullptr;
    for (int i = 1; i < 4; ++i)
        m_selectionButtons[i]->setEnabled(chosen);
}
