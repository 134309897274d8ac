/*
 * Dialog for shaping an exported list of files and writing it to a file. The user picks text or an
 * HTML style, an optional grouping expression, and an ordered list of columns, each with a label
 * and an expression. Every change rebuilds a preview of the first rows on a worker thread, and
 * only the newest result is shown. The export itself runs behind a progress dialog. Style, group
 * expression and the last inserted expression persist through the settings root, while prompts,
 * menus and the file chooser go through replaceable hooks.
 */
#include "DlgExportList.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "platform/threads/HandOff.h"
#include "platform/threads/JobPool.h"
#include "settings/SettingIds.h"
#include "uikit/DialogGetText.h"
#include "views/shared/BehindProgress.h"
#include "views/shared/EditorFieldMenu.h"
#include "views/shared/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Settings read when the dialog opens and written back before each preview, export and presets
// menu.
constexpr uint32_t kInsertExpression = SettingIds::ExportInsertExpression.id;
constexpr uint32_t kGroupExpression = SettingIds::ExportGroupExpression.id;
constexpr uint32_t kStyle = SettingIds::ExportStyle.id;
// "Clear Line(s)" removes at most this many selected columns at once.
constexpr int kMaxClearedLines = 200;
// A preview not made by then says it is reading.
constexpr int kReadingShownAfterMs = 100;

// Offered in the editable group box; the user may type any other expression.
const char *const kGroupSuggestions[] = {"<artist#1#up>", "{<band|artist> - }<album>", "<loc>", "<year>"};

// Each prompt hook changes its argument only when its dialog is accepted, and returns whether it
// was. chooseAttribute returns 0 for a dismissed menu, and chooseFile returns an empty path on
// cancel.
CDlgExportList::Hooks makeDefaultHooks()
{
    CDlgExportList::Hooks hooks;
    // The application puts the Expression Editor here; a plain prompt stands in before that.
    hooks.editExpression = [](QString &expression) {
        MiscMFC::CDialogGetText prompt(QApplication::activeWindow());
        prompt.setTitle(QStringLiteral("Expression"));
        prompt.setText(expression);
        if (prompt.exec() != QDialog::Accepted)
            return false;
        expression = prompt.text();
        return true;
    };
    hooks.askLabel = [](QString &label) {
        MiscMFC::CDialogGetText prompt(QApplication::activeWindow());
        prompt.setTitle(QStringLiteral("Enter label for this column"));
        prompt.setText(label);
        if (prompt.exec() != QDialog::Accepted)
            return false;
        label = prompt.text();
        return true;
    };
    hooks.chooseAttribute = [](QWidget *button) {
        QMenu menu(button);
        EditorFieldMenu::BuildFieldMenu(&menu, 0, false, false);
        // Right-aligned under the button.
        const QPoint corner = button->mapToGlobal(button->rect().bottomRight());
        const QAction *chosen = menu.exec(corner - QPoint(menu.sizeHint().width(), 0));
        return chosen ? chosen->data().toInt() : 0;
    };
    hooks.chooseFile = [](bool html) {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), QStringLiteral("Export List"),
                                            html ? QStringLiteral("list.html") : QStringLiteral("list.txt"),
                                            html ? QStringLiteral("Html Files (*.html)")
                                                 : QStringLiteral("Text Files (*.txt)"));
    };
    hooks.error = [](const QString &text) {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Error"), text);
    };
    return hooks;
}

} // namespace

CDlgExportList::Hooks &CDlgExportList::defaultHooks()
{
    // Built once on first use and kept for the rest of the run; the returned reference lets a
    // caller change this shared set in place.
    static Hooks hooks = makeDefaultHooks();
    return hooks;
}

CDlgExportList::CDlgExportList(ExportTable::Rows rows, const Settings::RootPtr &settings, QWidget *parent,
                               Hooks hooks)
    : QDialog(parent)
    , m_rows(std::move(rows))
    , m_settings(settings)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("ExportList"));
    setWindowTitle(QStringLiteral("Export List"));
    buildControls();
    // Starts from the stored style and group expression with the default columns; an empty style
    // name means plain text.
    ExportTable::Options start;
    if (m_settings) {
        if (const QString *style = m_settings->GetStringById(kStyle))
            start.styleName = *style;
        if (const QString *group = m_settings->GetStringById(kGroupExpression))
            start.groupExpression = *group;
    }
    for (const auto &[label, expression] : ExportTable::DefaultColumns()) {
        start.labels << label;
        start.expressions << expression;
    }
    // setOptions suppresses previews while it loads, so the first preview is asked for once, here.
    setOptions(start);
    UpdatePreview();
}

CDlgExportList::~CDlgExportList() = default;

void CDlgExportList::buildControls()
{
    auto *top = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    top->addLayout(grid);

    m_text = new QRadioButton(QStringLiteral("Export to text"));
    m_html = new QRadioButton(QStringLiteral("Export to html"));
    m_html->setObjectName(QStringLiteral("ExportHtml"));
    m_styles = new QComboBox;
    m_styles->setObjectName(QStringLiteral("Styles"));
    for (const ExportStyle &style : ExportTable::Styles())
        m_styles->addItem(style.name);
    grid->addWidget(m_text, 0, 0);
    grid->addWidget(m_html, 1, 0);
    grid->addWidget(m_styles, 1, 1);

    m_group =
        new QCheckBox(QStringLiteral("Group together files that share the same output of this expression"));
    m_group->setObjectName(QStringLiteral("Group"));
    m_groupExpression = new QComboBox;
    m_groupExpression->setObjectName(QStringLiteral("GroupExpression"));
    m_groupExpression->setEditable(true);
    for (const char *suggestion : kGroupSuggestions)
        m_groupExpression->addItem(QString::fromLatin1(suggestion));
    m_groupEditor = new QPushButton(QStringLiteral("Editor"));
    grid->addWidget(m_group, 2, 0, 1, 3);
    grid->addWidget(m_groupExpression, 3, 0, 1, 2);
    grid->addWidget(m_groupEditor, 3, 2);

    auto *columnsRow = new QHBoxLayout;
    m_columns = new QListWidget;
    m_columns->setObjectName(QStringLiteral("Columns"));
    m_columns->setSelectionMode(QAbstractItemView::ExtendedSelection);
    columnsRow->addWidget(m_columns, 1);
    auto *columnButtons = new QVBoxLayout;
    auto *defaults = new QPushButton(QStringLiteral("Default"));
    auto *insertAttribute = new QPushButton(QStringLiteral("Insert Attribute »"));
    auto *insertExpression = new QPushButton(QStringLiteral("Insert Expression.."));
    auto *edit = new QPushButton(QStringLiteral("Edit"));
    auto *clearLines = new QPushButton(QStringLiteral("Clear Line(s)"));
    auto *clearAll = new QPushButton(QStringLiteral("Clear All"));
    for (QPushButton *button : {defaults, insertAttribute, insertExpression, edit, clearLines, clearAll})
        columnButtons->addWidget(button);
    columnButtons->addStretch();
    columnsRow->addLayout(columnButtons);
    top->addLayout(columnsRow);

    m_preview = new QTextBrowser;
    m_preview->setObjectName(QStringLiteral("Preview"));
    // The preview shows tag text: it follows no link and loads nothing.
    m_preview->setOpenLinks(false);
    m_preview->setOpenExternalLinks(false);
    m_preview->setLineWrapMode(QTextEdit::NoWrap);
    m_preview->setMinimumSize(420, 180);
    top->addWidget(m_preview, 1);

    auto *bottom = new QHBoxLayout;
    m_presets = new QPushButton(QStringLiteral("Presets »"));
    m_presets->setFlat(true);
    m_export = new QPushButton(QStringLiteral("Export.."));
    m_export->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    bottom->addWidget(m_presets);
    bottom->addStretch();
    bottom->addWidget(m_export);
    bottom->addWidget(cancel);
    top->addLayout(bottom);

    // The two radio buttons are exclusive, so a toggle of the text button also covers each switch
    // to html.
    connect(m_text, &QRadioButton::toggled, this, [this] { UpdatePreview(); });
    connect(m_styles, &QComboBox::activated, this, [this] {
        // Picking a style implies html output.
        m_html->setChecked(true);
        UpdatePreview();
    });
    connect(m_group, &QCheckBox::toggled, this, [this](bool on) {
        // Ticking the box with an empty expression brings back the stored one. saveSettings stores
        // the expression only while the box is ticked, so the stored value outlasts unticking.
        if (on && m_groupExpression->currentText().isEmpty() && m_settings)
            if (const QString *group = m_settings->GetStringById(kGroupExpression))
                m_groupExpression->setEditText(*group);
        updateButtons();
        UpdatePreview();
    });
    connect(m_groupExpression, &QComboBox::activated, this, [this] { UpdatePreview(); });
    // Typed text is previewed once editing ends, not on every keystroke.
    connect(m_groupExpression->lineEdit(), &QLineEdit::editingFinished, this, [this] { UpdatePreview(); });
    connect(m_groupEditor, &QPushButton::clicked, this, [this] {
        QString expression = m_groupExpression->currentText();
        if (m_hooks.editExpression && m_hooks.editExpression(expression)) {
            m_groupExpression->setEditText(expression);
            UpdatePreview();
        }
    });
    connect(m_columns, &QListWidget::itemDoubleClicked, this, [this] { editCurrent(); });
    connect(defaults, &QPushButton::clicked, this, [this] {
        DefaultColumns();
        UpdatePreview();
    });
    connect(insertAttribute, &QPushButton::clicked, this, [this, insertAttribute] {
        if (!m_hooks.chooseAttribute)
            return;
        // Only the low byte of the hook's result is used; AddAttributeColumn then rejects 0 and
        // numbers past the field table.
        AddAttributeColumn(m_hooks.chooseAttribute(insertAttribute) & 0xFF);
        UpdatePreview();
    });
    connect(insertExpression, &QPushButton::clicked, this, [this] { this->insertExpression(); });
    connect(edit, &QPushButton::clicked, this, [this] { editCurrent(); });
    connect(clearLines, &QPushButton::clicked, this, [this] { clearSelected(); });
    connect(clearAll, &QPushButton::clicked, this, [this] {
        m_columns->clear();
        updateButtons();
        UpdatePreview();
    });
    connect(m_presets, &QPushButton::clicked, this, [this] { onPresets(); });
    connect(m_export, &QPushButton::clicked, this, [this] { Export(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgExportList::updateButtons()
{
    // Export needs at least one column, and the group controls follow the checkbox. Presets stays
    // disabled, with a tooltip, while no presets hook is set.
    m_export->setEnabled(m_columns->count() > 0);
    m_groupExpression->setEnabled(m_group->isChecked());
    m_groupEditor->setEnabled(m_group->isChecked());
    m_presets->setEnabled(bool(m_hooks.toolPresetsMenu));
    m_presets->setToolTip(m_hooks.toolPresetsMenu ? QString()
                                                  : QStringLiteral("No tool presets menu is installed"));
}

void CDlgExportList::AddColumn(const QString &expression, const QString &label, int position)
{
    // -1 inserts before the current row, or at the end when there is none; a larger position is
    // clamped to the end. The expression is stored under Qt::UserRole and the label as the item
    // text.
    if (position < 0)
        position = m_columns->currentRow() >= 0 ? m_columns->currentRow() : m_columns->count();
    position = std::min(position, m_columns->count());
    auto *item = new QListWidgetItem(label);
    item->setData(Qt::UserRole, expression);
    m_columns->insertItem(position, item);
    updateButtons();
}

void CDlgExportList::AddAttributeColumn(int attribute)
{
    // Attribute 0 and attributes without a keyword cannot be written as an expression and are
    // skipped.
    if (attribute <= 0 || attribute >= kFieldCount || !g_Fields[attribute].Keyword)
        return;
    const QString expression =
        QLatin1Char('<') + QString::fromLatin1(g_Fields[attribute].Keyword) + QLatin1Char('>');
    // An attribute is not added twice: keyword K makes the expression <K>, and an item whose
    // stored expression is exactly <K> blocks it.
    for (int i = 0; i < m_columns->count(); ++i)
        if (m_columns->item(i)->data(Qt::UserRole).toString() == expression)
            return;
    AddColumn(expression, QString::fromUtf8(g_Fields[attribute].Name), -1);
}

void CDlgExportList::DeleteColumn(int position)
{
    if (position < 0 || position >= m_columns->count())
        return;
    // takeItem hands ownership of the item to the caller, so it is deleted here.
    delete m_columns->takeItem(position);
    updateButtons();
}

bool CDlgExportList::EditColumn(QString &expression, QString &label)
{
    const QString before = expression;
    QString edited = expression;
    // An empty expression starts from the last inserted one, when the settings hold it.
    if (edited.isEmpty() && m_settings)
        if (const QString *last = m_settings->GetStringById(kInsertExpression))
            edited = *last;
    // If either prompt is cancelled, this returns false and leaves both arguments as they were.
    if (!m_hooks.editExpression || !m_hooks.editExpression(edited))
        return false;
    // Without a label, the expression as it was before editing is offered as the label.
    QString newLabel = label.isEmpty() ? before : label;
    if (!m_hooks.askLabel || !m_hooks.askLabel(newLabel))
        return false;
    label = newLabel;
    expression = edited;
    return true;
}

void CDlgExportList::DefaultColumns()
{
    m_columns->clear();
    // Appending at count() keeps the default order, instead of inserting before the current row.
    for (const auto &[label, expression] : ExportTable::DefaultColumns())
        AddColumn(expression, label, m_columns->count());
    updateButtons();
}

void CDlgExportList::insertExpression()
{
    // The edited expression is remembered as the next one to start from.
    QString *last = m_settings ? m_settings->GetStringById(kInsertExpression) : nullptr;
    QString expression = last ? *last : QString();
    QString label;
    if (!EditColumn(expression, label))
        return;
    // Stored only after both prompts were accepted.
    if (last)
        *last = expression;
    AddColumn(expression, label, -1);
    UpdatePreview();
}

void CDlgExportList::editCurrent()
{
    const int row = m_columns->currentRow();
    if (row < 0)
        return;
    QListWidgetItem *item = m_columns->item(row);
    item->setSelected(true);
    QString expression = item->data(Qt::UserRole).toString();
    QString label = item->text();
    if (!EditColumn(expression, label))
        return;
    // Deleting and re-adding at the same index keeps the edited column in its place: the deletion
    // shifts later rows up, and the insert puts the new item back at row.
    DeleteColumn(row);
    AddColumn(expression, label, row);
    UpdatePreview();
}

void CDlgExportList::clearSelected()
{
    std::vector<int> rows;
    // Collects at most kMaxClearedLines selected rows, starting from the top.
    for (int i = 0; i < m_columns->count() && int(rows.size()) < kMaxClearedLines; ++i)
        if (m_columns->item(i)->isSelected())
            rows.push_back(i);
    // Deleting from the bottom keeps the collected indexes valid. With rows 1 and 3 selected, 3
    // goes first; deleting 1 first would move the old row 3 to 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        DeleteColumn(*it);
    UpdatePreview();
}

ExportTable::Options CDlgExportList::options() const
{
    ExportTable::Options out;
    // An empty style name stands for plain text throughout, and unticked grouping gives an empty
    // group expression.
    out.styleName = m_text->isChecked() ? QString() : m_styles->currentText();
    out.groupExpression = m_group->isChecked() ? m_groupExpression->currentText() : QString();
    for (int i = 0; i < m_columns->count(); ++i) {
        out.labels << m_columns->item(i)->text();
        out.expressions << m_columns->item(i)->data(Qt::UserRole).toString();
    }
    return out;
}

void CDlgExportList::setOptions(const ExportTable::Options &options)
{
    // m_loading makes UpdatePreview return at once while the toggles and list changes below fire
    // their signals.
    m_loading = true;
    int style = 0;
    // The style is matched by case-insensitive prefix, and the first match wins; no match or an
    // empty name picks the first style.
    for (int i = 0; i < m_styles->count(); ++i)
        if (!options.styleName.isEmpty() &&
            m_styles->itemText(i).startsWith(options.styleName, Qt::CaseInsensitive)) {
            style = i;
            break;
        }
    m_styles->setCurrentIndex(style);
    (options.styleName.isEmpty() ? m_text : m_html)->setChecked(true);
    m_group->setChecked(!options.groupExpression.isEmpty());
    m_groupExpression->setEditText(options.groupExpression);
    m_columns->clear();
    // Labels and expressions are paired by index; entries past the end of the shorter list are
    // dropped.
    for (qsizetype i = 0; i < std::min(options.labels.size(), options.expressions.size()); ++i)
        AddColumn(options.expressions[i], options.labels[i], m_columns->count());
    updateButtons();
    m_loading = false;
}

void CDlgExportList::saveSettings()
{
    if (!m_settings)
        return;
    const ExportTable::Options now = options();
    if (QString *style = m_settings->GetStringById(kStyle))
        *style = now.styleName;
    if (m_group->isChecked())
        if (QString *group = m_settings->GetStringById(kGroupExpression))
            *group = now.groupExpression;
}

QString CDlgExportList::BuildTable(bool preview) const
{
    // Shows the wait cursor while the whole table is built on the calling thread.
    WaitCursor wait;
    return ExportTable::BuildTable(options(), m_rows, preview);
}

std::vector<CMediaFile *> CDlgExportList::pinnedFiles(int count) const
{
    // Each returned file is pinned once, and the caller must unpin it. Rows with no file are
    // skipped, and a missing fileAt gives an empty list.
    std::vector<CMediaFile *> files;
    if (!m_rows.fileAt)
        return files;
    files.reserve(size_t(std::max(count, 0)));
    for (int row = 0; row < count; ++row)
        if (CMediaFile *file = m_rows.fileAt(row)) {
            file->Pin();
            files.push_back(file);
        }
    return files;
}

void CDlgExportList::UpdatePreview()
{
    if (m_loading)
        return;
    saveSettings();
    const ExportTable::Options now = options();
    // Each request gets a rising number. The worker's result is shown only if no newer request was
    // made, and m_previewShown records which request is on screen.
    const uint32_t asked = ++m_previewAsked;
    // The rows' files are taken here, from the list they belong to; the worker only reads them.
    std::vector<CMediaFile *> files = pinnedFiles(std::min(m_rows.count, ExportTable::kPreviewFiles));
    // If this request's table is not on screen after kReadingShownAfterMs, the reading text fills
    // in; request 4 shows it unless m_previewShown reached 4 first. Tied to this dialog, the timer
    // does not fire once the dialog is gone.
    QTimer::singleShot(kReadingShownAfterMs, this, [this, asked] {
        if (m_previewShown < asked) {
            m_preview->setFont(font());
            m_preview->setPlainText(readingText());
        }
    });
    // The worker and the queued call reach the dialog only through this guard, which becomes null
    // if the dialog is destroyed first.
    QPointer<CDlgExportList> dialog(this);
    // The files stay pinned until the last of the two calls below is gone, run or not: a program
    // that ends drops its queued calls without running them.
    const auto pinned = std::shared_ptr<const std::vector<CMediaFile *>>(
        new std::vector<CMediaFile *>(std::move(files)), [](const std::vector<CMediaFile *> *held) {
            for (CMediaFile *file : *held)
                file->Unpin();
            delete held;
        });
    platform::jobPool()->start(platform::handOff([pinned, now, dialog, asked] {
        const std::vector<CMediaFile *> &files = *pinned;
        // These rows read only the pinned files, so the worker never touches m_rows.
        const ExportTable::Rows rows{int(files.size()), [&files](int row) { return files[size_t(row)]; }};
        QString table = ExportTable::BuildTable(now, rows, true);
        // Queued to the application object, the result is handled on the main thread even if the
        // dialog is gone; the guard is checked there.
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  platform::handOff([pinned, now, table = std::move(table), dialog, asked] {
                                      // A later preview asked for meanwhile replaces this one.
                                      if (dialog && asked == dialog->m_previewAsked) {
                                          dialog->m_previewShown = asked;
                                          dialog->showPreview(now, table);
                                      }
                                  }),
                                  Qt::QueuedConnection);
    }));
}

void CDlgExportList::showPreview(const ExportTable::Options &now, const QString &table)
{
    // A known style shows the table as HTML with the style's body CSS and a 10px font. With no
    // style found, the table is plain text in a 10px monospace font.
    if (const ExportStyle *style = ExportTable::FindStyle(now.styleName)) {
        m_preview->setHtml(QStringLiteral("<html><body style='") + style->body +
                           QStringLiteral(" font-size: 10px;'>") + table + QStringLiteral("</body></html>"));
    } else {
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(10);
        m_preview->setFont(mono);
        m_preview->setPlainText(table);
    }
}

bool CDlgExportList::Export()
{
    // Nothing is written without columns or without a file chooser; false is returned then, and on
    // cancel.
    if (m_columns->count() == 0 || !m_hooks.chooseFile)
        return false;
    saveSettings();
    const ExportTable::Options now = options();
    // After a failed write, the error is reported and the file chooser opens again; an empty path
    // from the chooser leaves the loop.
    for (;;) {
        const QString path = m_hooks.chooseFile(ExportTable::IsHtml(now.styleName));
        if (path.isEmpty())
            return false;
        // Every file's values, some perhaps not read yet, and the write and flush of the file,
        // which a slow disk takes seconds for: on a worker behind a progress dialog while the
        // window answers. Cancel writes nothing and leaves the dialog open.
        const std::vector<CMediaFile *> files = pinnedFiles(m_rows.count);
        QString whyNot;
        bool written = false;
        bool cancelled = false;
        BehindProgress::run(this, QStringLiteral("Exporting the list..."), int(files.size()),
                            [&](std::stop_token stop, const std::function<void(int)> &done) {
                                // done receives the count of rows taken so far, which drives the
                                // progress bar.
                                int taken = 0; // the table takes its rows in order, on this thread
                                const ExportTable::Rows rows{int(files.size()), [&](int row) {
                                                                 done(++taken);
                                                                 return files[size_t(row)];
                                                             }};
                                written = ExportTable::Export(now, rows, path, &whyNot, stop);
                                cancelled = stop.stop_requested();
                            });
        // Unpinned whether the write succeeded, failed or was cancelled.
        for (CMediaFile *file : files)
            file->Unpin();
        if (written)
            break;
        if (cancelled)
            return false;
        qWarning("%s", qPrintable(whyNot));
        if (m_hooks.error)
            m_hooks.error(QStringLiteral("Could not write to file"));
    }
    // Only a successful write closes the dialog.
    accept();
    return true;
}

void CDlgExportList::onPresets()
{
    if (!m_hooks.toolPresetsMenu)
        return;
    saveSettings();
    // The temporary preset carries the export settings, so that saving it keeps them and
    // loading one brings them back.
    ExportTable::Options now = options();
    QString text;
    // Exchange with true writes the options into text; with false, below, it reads them back.
    now.Exchange(text, true);
    const Presets::PPtr temporary =
        Presets::CreatePreset(Presets::TypeFindReplace, 0, text, 0, QString(), QString());
    // Only when the hook returns true are the options read back from the preset's expression and
    // loaded.
    if (!m_hooks.toolPresetsMenu(temporary, m_presets))
        return;
    ExportTable::Options loaded;
    QString stored = temporary->m_expression;
    loaded.Exchange(stored, false);
    setOptions(loaded);
    UpdatePreview();
}
