/*
 * Before a batch rename or move, shows each selected file's current and new name in a two-column
 * table fed by a RenamePreviewModel built from the expression and the files. Four settings are
 * bound at construction: the window size, the path display choice and the two column widths. The
 * constructor applies the last three, showEvent applies the stored size once at first display, and
 * accept writes all four back. Only accept stores anything, so closing through Cancel leaves the
 * settings as they were.
 */
#include "DlgPreviewRename.h"

#include "RenamePreviewModel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The width of each of the two columns when nothing is stored; the first dialog width is derived
// from it as 2 * 330 + 60 = 720 pixels.
constexpr int kDefaultColumnWidth = 330;

} // namespace

CDlgPreviewRename::CDlgPreviewRename(const QString &expression, std::vector<CMediaFile *> files,
                                     QWidget *parent, const Settings::RootPtr &settings)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PreviewRename"));
    setWindowTitle(QStringLiteral("Rename or Move files"));
    // A true result from Bind is handled as no stored value. The size is then not restored, and
    // each of the other settings is given its default.
    m_hasStoredSize = !m_size.Bind(settings);
    if (m_showPaths.Bind(settings))
        *m_showPaths = false;
    if (m_currentWidth.Bind(settings))
        *m_currentWidth = kDefaultColumnWidth;
    if (m_newWidth.Bind(settings))
        *m_newWidth = kDefaultColumnWidth;

    auto *question =
        new QLabel(QStringLiteral("Are you sure you want to move or rename the following files?"));
    auto *preview = new QLabel(QStringLiteral("Preview:"));
    auto *revertible = new QLabel(QStringLiteral("(This action is revertible)"));

    // The files are moved into the model, which computes the names; the dialog keeps only the
    // model pointer.
    m_model = new RenamePreviewModel(expression, std::move(files), this);
    m_model->setShowCompletePaths(*m_showPaths);
    m_list = new QTableView;
    m_list->setObjectName(QStringLiteral("PreviewList"));
    m_list->setModel(m_model);
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    // Fixed row heights: a view that measured its rows would compute every one of them.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    // Without stretching, the widths read back in accept are the ones the user left, not a width
    // widened by the view to fill the table.
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->setColumnWidth(0, *m_currentWidth);
    m_list->setColumnWidth(1, *m_newWidth);

    m_completePaths = new QCheckBox(QStringLiteral("Show complete paths"));
    m_completePaths->setObjectName(QStringLiteral("ShowCompletePaths"));
    m_completePaths->setChecked(*m_showPaths);
    // The checkbox switches the model directly; the stored choice is updated only on accept.
    connect(m_completePaths, &QCheckBox::toggled, m_model, &RenamePreviewModel::setShowCompletePaths);

    auto *note = new QLabel(QStringLiteral(
        "* If a file already exists at a certain path, a number will be appended to the new file title"));
    note->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->addWidget(preview);
    top->addStretch();
    top->addWidget(m_completePaths);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(revertible);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(note);
    layout->addLayout(bottom);
    resize(2 * kDefaultColumnWidth + 60, 420);
}

CDlgPreviewRename::~CDlgPreviewRename() = default;

void CDlgPreviewRename::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show sizes the dialog; later shows keep the current size.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // The first size is the smallest; a stored one is taken over.
    setMinimumSize(size());
    // Both stored dimensions must be positive, and each is raised to at least the first size. For
    // example, a stored 600x500 over a first size of 720x420 gives 720x500.
    if (m_hasStoredSize && m_size->cx > 0 && m_size->cy > 0)
        resize(std::max(m_size->cx, width()), std::max(m_size->cy, height()));
}

void CDlgPreviewRename::accept()
{
    // The base accept runs first. The values stored afterwards are read from widgets the dialog
    // still owns.
    QDialog::accept();
    *m_size = Settings::Size{width(), height()};
    *m_showPaths = m_completePaths->isChecked();
    *m_currentWidth = m_list->columnWidth(0);
    *m_newWidth = m_list->columnWidth(1);
}
