/*
 * Edits one preset node through a separate working preset in a Qt dialog. The constructor copies
 * the node's values into m_working, builds the name and comment fields plus one page chosen by the
 * node's editor template, and fills them with DoDataExchange(false). DoDataExchange(true) writes
 * the controls back into m_working, and only accept() copies m_working onto the node, so
 * cancelling leaves the node untouched. Widgets of the other pages stay null, and both
 * DoDataExchange and accept use those null pointers to tell which page exists. The form page sends
 * row clicks to a designer model through an event filter.
 */
#include "DlgPresetEditor.h"

#include "CellMenu.h"
#include "DlgFindReplace.h"
#include "PresetEditorHooks.h"

#include "fields/Fields.h"
#include "presets/FormFields.h"
#include "uikit/ListControlUtils.h"
#include "uikit/MenuFixedWidth.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Presets {

namespace {

using Layout = EditorTemplate;

// The combo index is stored in the IfOperatorMask bits of the flags, so this list's order must
// match those operator values.
const char *const kOperators[] = {"Is",
                                  "Contains",
                                  "Starts With",
                                  "Ends With",
                                  "Is Number Equal To",
                                  "Is Number Equal or Greater Than",
                                  "Is Number Greater Than",
                                  "Previous action successful"};

QString nameLabel(Layout layout)
{
    switch (layout) {
    case Layout::Expression:
        return QStringLiteral("Preset Name (leave empty for default)");
    case Layout::Condition:
        return QStringLiteral("Macro name (leave empty for default)");
    case Layout::Bookmark:
        return QStringLiteral("Name (Leave empty for default)");
    default:
        return QStringLiteral("Name");
    }
}

// Stored texts separate lines with CR LF (an If's test strings are split there); the edits
// show line feeds.
QString shownText(const QString &stored)
{
    QString text;
    // For example, the stored text "a\r\nb" is shown as "a\nb", and storedText turns it back.
    ReplaceText(text, stored, QStringLiteral("\r\n"), QStringLiteral("\n"), true);
    return text;
}

QString storedText(const QString &shown)
{
    QString text;
    ReplaceText(text, shown, QStringLiteral("\n"), QStringLiteral("\r\n"), true);
    return text;
}

QPlainTextEdit *multiLine(QWidget *parent, int lines)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setTabChangesFocus(true);
    // The height is line spacing times the line count plus 12. For example, a 16 px spacing and 3
    // lines give 60 px.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 12);
    return edit;
}

void setFlag(uint32_t &flags, uint32_t bit, bool on)
{
    // Sets the bit when on is true and clears it otherwise, leaving all other bits as they were.
    flags = on ? (flags | bit) : (flags & ~bit);
}

} // namespace

CDlgPresetEditor::CDlgPresetEditor(const PPtr &node, bool namesOnly, QWidget *parent)
    : QDialog(parent)
    , m_node(node)
    , m_namesOnly(namesOnly)
    , m_layout(GetEditorTemplate(node))
{
    // A null node edits default values, and m_working is a separate preset, so changes reach the
    // node only through accept().
    const PresetEditorModel::Values v =
        node ? PresetEditorModel::ValuesOf(*node) : PresetEditorModel::Values{};
    m_working = CreatePreset(v.type, v.flags, v.expression, v.field, v.name, v.comment);

    setWindowTitle(PresetEditorModel::TitleOf(m_layout));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(nameLabel(m_layout), this));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("PresetName"));
    layout->addWidget(m_name);
    layout->addWidget(new QLabel(QStringLiteral("Comment (optional)"), this));
    m_comment = multiLine(this, 3);
    layout->addWidget(m_comment);
    // The General layout has no page, so only the name and comment are edited.
    if (QWidget *page = buildPage())
        layout->addWidget(page, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    // Controls are filled only after every page widget exists, because DoDataExchange checks which
    // pointers are set.
    DoDataExchange(false);
}

CDlgPresetEditor::~CDlgPresetEditor() = default;

QWidget *CDlgPresetEditor::buildPage()
{
    switch (m_layout) {
    case Layout::Expression:
        return buildExpressionPage();
    case Layout::Condition:
        return buildConditionPage();
    case Layout::Tool:
        return buildToolPage();
    case Layout::Bookmark:
        return buildBookmarkPage();
    case Layout::Form:
        return buildFormPage();
    case Layout::General:
        break;
    }
    return nullptr;
}

// Shared by the Expression and Condition pages. It sets m_attributeName, and DoDataExchange takes
// that pointer being set to mean an attribute row exists.
QWidget *CDlgPresetEditor::attributeRow(QWidget *page, const QString &label)
{
    auto *row = new QWidget(page);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    m_attributeLabel = new QLabel(label, row);
    m_attributeName = new QLineEdit(row);
    m_attributeName->setReadOnly(true);
    m_chooseAttribute = new QPushButton(QStringLiteral("»"), row);
    // The button is three » glyphs wide plus 8 pixels.
    m_chooseAttribute->setFixedWidth(m_chooseAttribute->fontMetrics().horizontalAdvance(u'»') * 3 + 8);
    h->addWidget(m_attributeLabel);
    h->addWidget(m_attributeName, 1);
    h->addWidget(m_chooseAttribute);
    connect(m_chooseAttribute, &QPushButton::clicked, this, &CDlgPresetEditor::onChooseAttribute);
    return row;
}

QWidget *CDlgPresetEditor::buildExpressionPage()
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Expression"), page), 1);
    m_editorButton = new QPushButton(QStringLiteral("Expression Editor"), page);
    top->addWidget(m_editorButton);
    v->addLayout(top);
    m_expression = multiLine(page, 4);
    v->addWidget(m_expression);
    // The label starts empty, and DoDataExchange later sets it to "Parse Attribute" or "Set
    // Attribute" from the preset type.
    v->addWidget(attributeRow(page, QString()));
    connect(m_editorButton, &QPushButton::clicked, this, &CDlgPresetEditor::onExpressionEditor);
    return page;
}

QWidget *CDlgPresetEditor::buildConditionPage()
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(attributeRow(page, QStringLiteral("If Attribute")));
    m_operator = new QComboBox(page);
    for (const char *text : kOperators)
        m_operator->addItem(QString::fromLatin1(text));
    v->addWidget(m_operator);
    auto *checks = new QHBoxLayout;
    m_not = new QCheckBox(QStringLiteral("Not"), page);
    m_caseSensitive = new QCheckBox(QStringLiteral("Case Sensitive"), page);
    checks->addWidget(m_not);
    checks->addWidget(m_caseSensitive);
    checks->addStretch();
    v->addLayout(checks);
    m_expression = multiLine(page, 4);
    m_expression->setTabChangesFocus(true);
    v->addWidget(m_expression);
    auto *note = new QLabel(QStringLiteral("Note: Use lines to test multiple strings (one line each)"), page);
    note->setWordWrap(true);
    v->addWidget(note);
    m_else = new QCheckBox(QStringLiteral("Else (Ignore this Macro if the preceding IF succeeds)"), page);
    v->addWidget(m_else);
    return page;
}

QWidget *CDlgPresetEditor::buildToolPage()
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Preset Settings"), page), 1);
    m_editTool = new QPushButton(QStringLiteral("Edit"), page);
    top->addWidget(m_editTool);
    v->addLayout(top);
    m_expression = multiLine(page, 6);
    // Read-only: the tool settings change only through the Edit button's dialog, which writes
    // m_working directly.
    m_expression->setReadOnly(true);
    v->addWidget(m_expression);
    connect(m_editTool, &QPushButton::clicked, this, &CDlgPresetEditor::onEditTool);
    return page;
}

QWidget *CDlgPresetEditor::buildBookmarkPage()
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(QStringLiteral("Path"), page));
    auto *h = new QHBoxLayout;
    m_path = new QLineEdit(page);
    m_browse = new QPushButton(QStringLiteral("Browse..."), page);
    h->addWidget(m_path, 1);
    h->addWidget(m_browse);
    v->addLayout(h);
    connect(m_browse, &QPushButton::clicked, this, &CDlgPresetEditor::onBrowse);
    return page;
}

QWidget *CDlgPresetEditor::buildFormPage()
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(QStringLiteral("Form Input Fields"), page));
    m_fields = new QTableWidget(0, 3, page);
    m_fields->setHorizontalHeaderLabels(
        {QStringLiteral("Field Type"), QStringLiteral("Attribute"), QStringLiteral("Initial Value")});
    // Wide enough for "  > List Entry" in the desktop's font.
    m_fields->setColumnWidth(0, 110);
    m_fields->setColumnWidth(1, 100);
    m_fields->setColumnWidth(2, 200);
    m_fields->setWordWrap(false);
    m_fields->verticalHeader()->setDefaultSectionSize(m_fields->fontMetrics().height() + 8);
    m_fields->horizontalHeader()->setStretchLastSection(true);
    m_fields->verticalHeader()->hide();
    m_fields->setShowGrid(true);
    m_fields->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fields->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing is switched off, and every click on a row goes through eventFilter to the form
    // designer.
    m_fields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter sits on the viewport because a scroll area's mouse presses are delivered to its
    // viewport, not to the table itself.
    m_fields->viewport()->installEventFilter(this);
    m_fields->setMinimumSize(380, 200);
    v->addWidget(m_fields, 1);
    m_sameForAll = new QCheckBox(
        QStringLiteral("Display this form only once for all files. (Check Same For All)"), page);
    v->addWidget(m_sameForAll);
    return page;
}

void CDlgPresetEditor::DoDataExchange(bool store)
{
    if (m_namesOnly) {
        // In names-only mode every page control that exists is disabled, leaving only the name and
        // comment editable. Null entries belong to other pages and are skipped.
        for (QWidget *w : std::initializer_list<QWidget *>{m_chooseAttribute, m_editorButton, m_editTool,
                                                           m_browse, m_else, m_expression, m_path, m_operator,
                                                           m_not, m_caseSensitive, m_sameForAll, m_fields}) {
            if (w)
                w->setEnabled(false);
        }
    }
    Preset &w = *m_working;
    if (store) {
        w.m_name = m_name->text();
        w.m_comment = storedText(m_comment->toPlainText());
    } else {
        m_name->setText(w.m_name);
        m_comment->setPlainText(shownText(w.m_comment));
    }
    if (m_layout == Layout::Tool) {
        if (!store) {
            // The Tool page only displays. It shows the describeSettings hook's text, or the raw
            // expression when no hook is set, and never stores from the read-only edit.
            const auto &describe = editorHooks().describeSettings;
            m_expression->setPlainText(shownText(describe ? describe(m_working) : w.m_expression));
        }
    } else if (m_expression) {
        if (store)
            w.m_expression = storedText(m_expression->toPlainText());
        else
            m_expression->setPlainText(shownText(w.m_expression));
    } else if (m_path) {
        if (store)
            w.m_expression = m_path->text();
        else
            m_path->setText(w.m_expression);
    }
    // Each check box maps to one flag bit. Boxes absent from this page are skipped, so their bits
    // keep their stored values.
    const std::pair<QCheckBox *, uint32_t> checks[] = {
        {m_not, IfNot}, {m_else, IfElse}, {m_caseSensitive, IfCaseSensitive}, {m_sameForAll, 0x1}};
    for (const auto &[box, bit] : checks) {
        if (!box)
            continue;
        if (store)
            setFlag(w.m_flags, bit, box->isChecked());
        else
            box->setChecked((w.m_flags & bit) != 0);
    }
    if (m_operator) {
        // Storing replaces only the operator bits with the combo index. Loading clamps larger
        // stored values to IfPreviousStep, so the last entry is shown.
        if (store)
            w.m_flags = (w.m_flags & ~IfOperatorMask) | uint32_t(m_operator->currentIndex());
        else
            m_operator->setCurrentIndex(int(std::min<uint32_t>(w.m_flags & IfOperatorMask, IfPreviousStep)));
    }
    // Only when loading: the label and attribute name come from m_working, which only
    // onChooseAttribute changes.
    if (!store && m_attributeName) {
        if (m_layout == Layout::Expression)
            m_attributeLabel->setText(w.m_type == TypeParseAttribute ? QStringLiteral("Parse Attribute")
                                                                     : QStringLiteral("Set Attribute"));
        showAttribute();
        // A rename preset keeps its attribute.
        if (w.m_type == TypeSetAttribute && w.m_field == FieldFileName)
            m_chooseAttribute->hide();
    }
    if (m_layout == Layout::Form)
        ExchangeFormFields(store);
}

void CDlgPresetEditor::showAttribute()
{
    const int row = m_working->m_field;
    // Field 0 or any out-of-range number shows an empty name.
    m_attributeName->setText(row > 0 && row < kFieldCount ? QString::fromUtf8(g_Fields[row].Name)
                                                          : QString());
}

void CDlgPresetEditor::ExchangeFormFields(bool store)
{
    if (store) {
        // The form model holds the field definitions between exchanges, and storing serialises it
        // whole into the expression.
        m_working->m_expression = m_form.store();
        return;
    }
    m_form.load(m_working->m_expression);
    showFormRows();
}

void CDlgPresetEditor::showFormRows()
{
    const QList<FormDesignerModel::Row> &rows = m_form.rows();
    m_fields->setRowCount(int(rows.size()));
    // Every cell of a row carries that row's data under Qt::UserRole.
    for (int r = 0; r < rows.size(); ++r) {
        const QString cells[3] = {rows[r].type, rows[r].attribute, rows[r].value};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setData(Qt::UserRole, rows[r].data);
            m_fields->setItem(r, c, item);
        }
    }
}

bool CDlgPresetEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (m_fields && watched == m_fields->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton && m_fields->isEnabled()) {
            int column = -1;
            // The hit test gives the row under the press and sets the column. Presses below the
            // last row give a negative row and pass on to the table.
            const int row = MiscMFC::ListSubItemHitTest(m_fields, press->position().toPoint(), &column);
            if (row >= 0) {
                OnFormListClick(row, column);
                // Consuming the press keeps the table's own selection handling from acting on it.
                return true; // the designer answers every click on a row
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CDlgPresetEditor::OnFormListClick(int row, int column)
{
    // Column 0 offers the kind menu, column 1 the attribute menu and column 2 an inline edit. Each
    // returns without redrawing when the model refuses.
    if (row < 0 || row >= m_form.rowCount())
        return;
    if (column == 0) {
        const QStringList items = m_form.kindMenu(row);
        if (items.isEmpty())
            return;
        // Menu ids start at 1, and 0 means nothing was chosen.
        if (const int choice = ShowCellMenu(m_fields, row, 0, items))
            m_form.chooseKind(row, choice);
    } else if (column == 1) {
        if (!m_form.offersAttributeMenu(row))
            return;
        // The menu is made as wide as the Attribute column.
        MiscMFC::CMenuFixedWidth menu(m_fields->columnWidth(1), m_fields);
        AppendAttributeMenu(&menu, false);
        if (m_form.offersRename(row)) {
            menu.addSeparator();
            menu.addAction(QStringLiteral("Rename"))->setData(int(FieldFileName));
        }
        // TrackCellMenu has already set the cell to the chosen item's text up to its first tab, so
        // the cell text passed here is the chosen attribute's label.
        if (const int attribute = TrackCellMenu(m_fields, row, 1, &menu))
            m_form.setAttribute(row, attribute, m_fields->item(row, 1)->text());
    } else if (column == 2) {
        if (!m_form.isEditable(row))
            return;
        QString text;
        if (MiscMFC::EditListSubItem(m_fields, row, 2, &text))
            m_form.commitEdit(row, text);
    }
    // The table is rebuilt from the model, so it shows whatever the model made of the choice.
    showFormRows();
}

void CDlgPresetEditor::onChooseAttribute()
{
    // geometry() is relative to the row widget, so the united rectangle is mapped to global
    // coordinates through that parent. The menu opens under the name field and button, as wide as
    // both together.
    const QRect field = m_attributeName->geometry().united(m_chooseAttribute->geometry());
    QWidget *row = m_attributeName->parentWidget();
    const int chosen = EditorDefaults::chooseAttribute(
        this, row->mapToGlobal(field.bottomLeft()), field.width(), m_working->m_type == TypeParseAttribute);
    // Only 1 to kFieldCount-1 are accepted. Zero, negative and out-of-range results leave the
    // attribute unchanged.
    if (chosen <= 0 || chosen >= kFieldCount)
        return;
    m_working->m_field = chosen;
    showAttribute();
}

void CDlgPresetEditor::onExpressionEditor()
{
    const int attribute = m_working->m_field;
    // With no attribute chosen (0), the expression editor is not opened.
    if (attribute == 0)
        return;
    QString text = m_expression->toPlainText();
    if (EditorDefaults::editExpression(this, text, attribute, m_working->m_type == TypeParseAttribute))
        m_expression->setPlainText(text);
}

std::unique_ptr<QDialog> CDlgPresetEditor::MakeToolDialog()
{
    // The tool dialog gets a pointer into m_working's expression and writes its result there
    // directly. m_working must outlive the dialog.
    QString *parameters = &m_working->m_expression;
    const EditorHooks &hooks = editorHooks();
    switch (m_working->m_type) {
    case TypeFindReplace:
        return std::make_unique<CDlgFindReplace>(parameters, this);
    case TypeGenerator:
        // The generator and converter dialogs come only from hooks. Without a hook, or for any
        // other type, there is no dialog and Edit does nothing.
        return hooks.generatorDialog ? hooks.generatorDialog(parameters, this) : nullptr;
    case TypeRipper:
    case TypeConverter:
        return hooks.converterDialog
                   ? hooks.converterDialog(parameters, m_working->m_type == TypeRipper, this)
                   : nullptr;
    default:
        return nullptr;
    }
}

void CDlgPresetEditor::onEditTool()
{
    // Storing first means the reload after the tool dialog keeps the name, comment and flags typed
    // so far instead of resetting them from m_working.
    DoDataExchange(true);
    std::unique_ptr<QDialog> dialog = MakeToolDialog();
    if (dialog && dialog->exec() == QDialog::Accepted)
        DoDataExchange(false);
}

void CDlgPresetEditor::onBrowse()
{
    const QString current = m_path->text();
    // Folder bookmarks use the chooseFolder hook, and every other type uses the playlist chooser.
    // An empty result, such as a cancel, keeps the path.
    const QString chosen = m_working->m_type == TypeFolderBookmark
                               ? editorHooks().chooseFolder(this, current)
                               : EditorDefaults::choosePlaylist(this, current);
    if (!chosen.isEmpty())
        m_path->setText(chosen);
}

void CDlgPresetEditor::accept()
{
    // The required text is the path, or the expression on any non-Tool page, or empty. It is
    // checked against the controls before anything is stored, so a refused OK leaves m_working
    // unchanged.
    const QString required = m_path                                       ? m_path->text()
                             : (m_expression && m_layout != Layout::Tool) ? m_expression->toPlainText()
                                                                          : QString();
    const QString message = PresetEditorModel::CheckRequired(m_working->m_type, m_name->text(), required);
    if (!message.isEmpty()) {
        editorHooks().showMessage(this, message);
        return;
    }
    DoDataExchange(true);
    // Without a node nothing is written back, and the dialog still closes as accepted.
    if (m_node) {
        PresetEditorModel::ApplyEdit(*m_node, PresetEditorModel::ValuesOf(*m_working),
                                     m_namesOnly ? PresetEditorModel::Mode::NamesOnly
                                                 : PresetEditorModel::Mode::Full);
    }
    QDialog::accept();
}

bool EditPresetNode(QWidget *parent, const PPtr &node, bool namesOnly)
{
    // A null node opens no dialog and counts as not accepted.
    if (!node)
        return false;
    CDlgPresetEditor dialog(node, namesOnly, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace Presets
