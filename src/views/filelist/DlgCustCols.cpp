/*
 * Dialog that edits which attributes the file list shows as columns, in what order and how wide.
 * It seeds a ColumnListEditor from the list's saved layout and forwards each button and the width
 * box to that editor. It then redraws the list widget from the editor with fill(). Closing in any
 * way writes the editor's result into the list's layout and rebuilds its columns once. Reset All
 * instead restores the defaults and closes without applying the edits.
 */
#include "DlgCustCols.h"

#include "views/shared/EditorFieldMenu.h"
#include "ViewFiles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// The header state goes into the tables first, so that columns dragged to new places or
// widths are what the dialog starts from.
std::vector<ColumnLayout::Column> currentColumns(CViewFiles &list)
{
    // Saving first makes the stored layout match the header as the user last left it.
    list.SaveColumnLayout();
    return list.columnLayout().columns();
}

} // namespace

CDlgCustCols::CDlgCustCols(CViewFiles &list, QWidget *parent)
    : QDialog(parent ? parent : list.window())
    , m_files(list)
    , m_editor(currentColumns(list))
{
    setObjectName(QStringLiteral("CustomizeColumns"));
    setWindowTitle(QStringLiteral("Customize Columns"));

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("ColumnList"));
    m_insert = new QPushButton(QStringLiteral("Insert »"));
    m_remove = new QPushButton(QStringLiteral("Remove"));
    m_remove->setObjectName(QStringLiteral("RemoveColumn"));
    auto *up = new QPushButton(QStringLiteral("Move Up"));
    auto *down = new QPushButton(QStringLiteral("Move Down"));
    auto *reset = new QPushButton(QStringLiteral("Reset All"));
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setDefault(true);
    // With auto-default off, Enter goes to the default Close button even while one of these has
    // focus.
    for (QPushButton *button : {m_insert, m_remove, up, down, reset})
        button->setAutoDefault(false);
    m_width = new QLineEdit;
    m_width->setObjectName(QStringLiteral("WidthEdit"));
    // Digits only; the upper bound is applied as typed, so that 1500 shows as 999.
    m_width->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_width));
    m_width->setMaximumWidth(60);

    auto *grid = new QGridLayout(this);
    // The list spans rows 0 to 6 beside the buttons; row 6 stretches so that Close stays at the
    // bottom.
    grid->addWidget(m_list, 0, 0, 7, 1);
    grid->addWidget(m_insert, 0, 1);
    grid->addWidget(m_remove, 1, 1);
    grid->addWidget(up, 2, 1);
    grid->addWidget(down, 3, 1);
    auto *widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel(QStringLiteral("Width")));
    widthRow->addWidget(m_width);
    grid->addLayout(widthRow, 4, 1);
    grid->addWidget(reset, 5, 1);
    grid->setRowStretch(6, 1);
    grid->addWidget(close, 7, 1);

    connect(m_insert, &QPushButton::clicked, this, &CDlgCustCols::insertColumn);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (m_editor.remove())
            fill();
    });
    connect(up, &QPushButton::clicked, this, [this] {
        if (m_editor.moveUp())
            fill();
    });
    connect(down, &QPushButton::clicked, this, [this] {
        if (m_editor.moveDown())
            fill();
    });
    connect(reset, &QPushButton::clicked, this, &CDlgCustCols::resetAll);
    connect(close, &QPushButton::clicked, this, &CDlgCustCols::accept);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        m_editor.select(row);
        showSelection();
    });
    // textEdited fires only for the user's own edits, so the setText below does not call back into
    // this handler.
    connect(m_width, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool clamped = false;
        const int width = m_editor.setWidthText(text, &clamped);
        // Typing 1500 stores 999, shows 999 and selects it so that the next key replaces it.
        if (clamped) {
            m_width->setText(QString::number(width));
            m_width->setSelection(0, 5);
        }
    });
    fill();
    resize(360, 360);
}

void CDlgCustCols::fill()
{
    // Without the blocker, clearing and refilling would report passing rows through
    // currentRowChanged, and select() would take them as the editor's selection.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const ColumnLayout::Column &column : m_editor.items())
        m_list->addItem(ColumnListEditor::itemText(column.field));
    // A selection of -1 leaves the list with no current row.
    m_list->setCurrentRow(m_editor.selected());
    showSelection();
}

void CDlgCustCols::showSelection()
{
    const int width = m_editor.selectedWidth();
    m_width->setText(width >= 0 ? QString::number(width) : QString());
    m_width->setEnabled(width >= 0);
    // Remove follows the editor's rule of keeping at least one column.
    m_remove->setEnabled(m_editor.canRemove());
}

void CDlgCustCols::insertColumn()
{
    int field = 0;
    const QPoint corner = m_insert->mapToGlobal(m_insert->rect().bottomRight());
    // When a chooseAttribute hook is set, it replaces the menu entirely.
    if (chooseAttribute) {
        field = chooseAttribute(corner);
    } else {
        QMenu menu(this);
        EditorFieldMenu::BuildFieldMenu(&menu, 0, false, true);
        // Right-aligned under the button.
        const QAction *chosen = menu.exec(corner - QPoint(menu.sizeHint().width(), 0));
        // Menu actions carry the attribute number in their data; a dismissed menu gives 0.
        field = chosen ? chosen->data().toInt() : 0;
    }
    // 0 means nothing was chosen; the upper bound keeps the uint8_t cast from wrapping, so 257
    // cannot become 1. The editor then rejects numbers past the field table.
    if (field > 0 && field < 256) {
        m_editor.insert(uint8_t(field));
        fill();
    }
}

void CDlgCustCols::resetAll()
{
    // Setting m_done first keeps a later accept() from writing the editor's list over the
    // defaults. QDialog::accept is called directly for the same reason.
    m_done = true;
    m_files.ResetColumnsToDefault();
    m_files.RebuildColumns();
    QDialog::accept();
}

void CDlgCustCols::accept()
{
    // m_done lets the editor's result be applied once, however many ways the dialog is closed.
    if (!m_done) {
        m_done = true;
        m_files.columnLayout().SetColumns(m_editor.result());
        m_files.RebuildColumns();
    }
    QDialog::accept();
}

void CDlgCustCols::reject()
{
    // Closing in any way applies the edits.
    accept();
}
