/*
 * Runs the expression editor dialog: an edit line with insert buttons, a tab bar over a stack of
 * assistant pages, and a preview table. Edits, caret moves and page changes only set bits in
 * `m_state` through `touch`, which restarts a single-shot timer. `refresh` then applies any
 * pending page change, finds the element at the caret and asks the `AssistantChooser` for the
 * page. When the text changed it also recompiles `m_expression` and recolours the edit, and it
 * always refreshes the preview model. Hooks let the caller supply the folder dialog, the attribute
 * menu, presets and the selected files. `accept` flushes a pending page change before storing the
 * text.
 */
#include "DlgDynStringEditor.h"

#include "AssistantTexts.h"
#include "ElementPage.h"
#include "ExpressionEdit.h"
#include "ExpressionHighlight.h"
#include "ExpressionPreviewModel.h"
#include "fields/Fields.h"
#include "views/shared/EditorFieldMenu.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Page = AssistantChooser::Page;
using Tab = AssistantChooser::Tab;

// Rows outside the field range, including FieldNone itself, give an empty name instead of indexing
// past `g_Fields`.
QString fieldName(int row)
{
    return row > FieldNone && row < kFieldCount ? QString::fromUtf8(g_Fields[row].Name) : QString();
}

// A folder name from outside is literal text in the expression: its "<", "{", "~" and the other
// characters of the syntax are escaped, so no folder name can become an element.
QString literal(QString text)
{
    // The parameter is a copy, so escaping in place never changes the caller's string.
    EscapeChars(text, u"~<>{}|#*", QLatin1Char('~'));
    return text;
}

// Top alignment keeps short help texts at the top of a tall page instead of centred in it.
QLabel *wrapped(const QString &html)
{
    auto *label = new QLabel(html);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return label;
}

} // namespace

QString CDlgDynStringEditor::Hooks::folderDialog(QWidget *parent)
{
    // The result is an empty string when the user cancels, and the Browse button then inserts
    // nothing.
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Please select Path:"));
}

CDlgDynStringEditor::Hooks &CDlgDynStringEditor::defaultHooks()
{
    // A single instance is created on the first call and returned by reference on every later
    // call.
    static Hooks hooks;
    return hooks;
}

CDlgDynStringEditor::CDlgDynStringEditor(int attribute, const QString &text, bool parseMode,
                                         std::vector<CMediaFile *> files, QWidget *parent, const Hooks &hooks)
    : QDialog(parent)
    , m_attribute(attribute)
    , m_parseMode(parseMode)
    , m_hooks(hooks)
    , m_chooser(attribute, parseMode)
{
    setObjectName(QStringLiteral("ExpressionEditor"));
    QString title = parseMode ? QStringLiteral("Parser") : QStringLiteral("Expression Editor");
    if (attribute > FieldNone)
        title += QStringLiteral(" for ") + fieldName(attribute);
    setWindowTitle(title);
    setSizeGripEnabled(true);

    // The timer exists before any signal can reach `touch`, which starts it.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &CDlgDynStringEditor::refresh);

    // An empty file list is filled from the hook, when one is set, so the preview still has files
    // to show.
    if (files.empty() && m_hooks.selectedFiles)
        files = m_hooks.selectedFiles();
    m_preview = new ExpressionPreviewModel(m_expression, attribute, parseMode, std::move(files), this);

    auto *layout = new QVBoxLayout(this);
    buildEditRow(layout);
    layout->addWidget(buildAssistant(), 3);
    layout->addWidget(buildPreview(), 2);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog opens at least 760 by 600 and, through the next line, never shrinks below its
    // opening size.
    resize(sizeHint().expandedTo(QSize(760, 600)));
    setMinimumSize(size()); // it never gets smaller than it opens

    // `setText` may emit `edited` and start the timer; the direct `refresh` below stops that
    // timer, so the first display is built at once and not a second time.
    m_edit->setText(text);
    // ForceCompile makes `refresh` recompile even when `m_expression` already reports the same
    // source.
    m_state = TextChanged | CaretMoved | ForceCompile;
    refresh();
    m_edit->setFocus();
}

CDlgDynStringEditor::~CDlgDynStringEditor() = default;

void CDlgDynStringEditor::buildEditRow(QLayout *layout)
{
    m_edit = new ExpressionEdit;
    // An edit marks both bits, because typing also moves the caret and may change which element
    // holds it.
    connect(m_edit, &ExpressionEdit::edited, this, [this] { touch(TextChanged | CaretMoved); });
    connect(m_edit, &ExpressionEdit::caretMoved, this, [this] {
        // A plain caret move turns notices back on after a Location insert switched them off.
        m_withNotices = true;
        touch(CaretMoved);
    });
    connect(m_edit, &ExpressionEdit::attributeMenuRequested, this, &CDlgDynStringEditor::offerAttributeMenu);
    layout->addWidget(m_edit);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    int count = 0;
    // The table comes back as a pointer with its length written into `count`.
    const ExpressionElements::InsertButton *table = ExpressionElements::insertButtons(&count);
    for (int i = 0; i < count; ++i) {
        const int id = table[i].id;
        auto *button = new QPushButton(QString::fromUtf8(table[i].caption));
        button->setObjectName(QStringLiteral("Insert%1").arg(id));
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        // The one-character buttons stay narrow, so the words fit beside them.
        if (qstrlen(table[i].caption) <= 3)
            button->setMaximumWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("( )")) + 16);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [this, id] { pressInsertButton(id); });
        buttons->addWidget(button);
    }
    auto *more = new QPushButton(QStringLiteral("More »"));
    more->setObjectName(QStringLiteral("Insert1140"));
    more->setAutoDefault(false);
    more->setFocusPolicy(Qt::NoFocus);
    // Only a row above FieldNone inserts an attribute, so a cancelled menu leaves the text alone.
    connect(more, &QPushButton::clicked, this, [this, more] {
        const int row = chooseAttribute(more->mapToGlobal(more->rect().bottomLeft()));
        if (row > FieldNone) {
            m_edit->applyEdit(ExpressionElements::insertAttribute(m_edit->edit(), row));
            touch(TextChanged | CaretMoved);
        }
    });
    buttons->addWidget(more);
    buttons->addStretch();
    auto *presets = new QLabel(QStringLiteral("<a href=\"#\">Presets »</a>"));
    presets->setObjectName(QStringLiteral("PresetsLink"));
    // Without a presets hook the link stays hidden, and the handler checks the hook again before
    // calling it.
    presets->setVisible(bool(m_hooks.presetsMenu));
    connect(presets, &QLabel::linkActivated, this, [this, presets] {
        QString text = m_edit->text();
        // The hook edits `text` in place and returns true when a preset was chosen. Its first
        // argument is 2 in parse mode and 1 otherwise.
        if (m_hooks.presetsMenu && m_hooks.presetsMenu(m_parseMode ? 2 : 1, m_attribute, text, presets)) {
            m_edit->setText(text);
            touch(TextChanged | CaretMoved);
        }
    });
    buttons->addWidget(presets);
    // The constructor passes its QVBoxLayout here, so the cast to QBoxLayout holds.
    static_cast<QBoxLayout *>(layout)->addLayout(buttons);
}

QWidget *CDlgDynStringEditor::buildAssistant()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_elementTabs = new QTabBar;
    m_elementTabs->setObjectName(QStringLiteral("ElementTabs"));
    // Each tab stores its Tab value because the Location tab exists only for file names in render
    // mode. Without it, Reference has index 1 but data 2, so `updateAssistant` reads the data, not
    // the index.
    m_elementTabs->setTabData(m_elementTabs->addTab(QStringLiteral("Assistant")), int(Tab::Assistant));
    if (m_attribute == FieldFileName && !m_parseMode)
        m_elementTabs->setTabData(m_elementTabs->addTab(QStringLiteral("Location")), int(Tab::Location));
    m_elementTabs->setTabData(m_elementTabs->addTab(QStringLiteral("Reference")), int(Tab::Reference));
    // Switching tabs updates the page at once instead of through the timer, and turns notices back
    // on.
    connect(m_elementTabs, &QTabBar::currentChanged, this, [this] {
        m_withNotices = true;
        updateAssistant();
    });
    layout->addWidget(m_elementTabs);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("AssistantPages"));
    m_pages->setFrameShape(QFrame::StyledPanel);
    const auto choose = [this](const QPoint &at) { return chooseAttribute(at); };
    m_attributePage = new ElementPage(ElementPage::Mode::Attribute, choose);
    m_groupPage = new ElementPage(ElementPage::Mode::Group, choose);
    for (ElementPage *page : {m_attributePage, m_groupPage})
        connect(page, &ElementPage::changed, this, [this] { touch(ApplyPage); });
    connect(m_groupPage, &ElementPage::caseChosen, this, [this](int start, int end) {
        // The page reports case offsets relative to the element, so the element's start is added;
        // a case at 2..5 in an element starting at 10 selects 12..15.
        m_edit->setSelection(m_element.start + start, m_element.start + end);
        m_edit->setFocus();
    });

    auto *notice = new QWidget;
    auto *noticeLayout = new QVBoxLayout(notice);
    auto *noticeTitle = new QLabel(QStringLiteral("<b>Notice</b>"));
    m_notice = new QLabel(QStringLiteral("None"));
    m_notice->setObjectName(QStringLiteral("NoticeText"));
    m_notice->setWordWrap(true);
    auto *dismiss = new QPushButton(QStringLiteral("Dismiss"));
    dismiss->setAutoDefault(false);
    // Dismissing shows what the notice stood in front of: the element's page, or the tips.
    connect(dismiss, &QPushButton::clicked, this, [this] {
        // Notices are off for this one update only, so the chooser returns the page the notice
        // covered, then they are back on for the next caret move.
        m_withNotices = false;
        updateAssistant();
        m_withNotices = true;
    });
    noticeLayout->addWidget(noticeTitle);
    noticeLayout->addWidget(m_notice, 1);
    noticeLayout->addWidget(dismiss, 0, Qt::AlignRight);

    auto *location = new QWidget;
    auto *grid = new QGridLayout(location);
    grid->addWidget(wrapped(AssistantTexts::locationIntro()), 0, 0, 1, 2);
    struct LocationButton {
        const char *caption;
        const char *description;
        int action; // 0 attribute, 1 parent, 2 browse, 3 default folder
    };
    const LocationButton locationButtons[] = {
        {"Insert »", "A folder named after an attribute of the file", 0},
        {"Insert", "The parent folder of the file's folder (../)", 1},
        {"Browse", "A fixed folder", 2},
        {"Insert", "The default folder of the Options (DEF:)", 3},
    };
    // Row 0 holds the intro, which spans both columns, so the buttons start at row 1.
    int row = 1;
    for (const LocationButton &b : locationButtons) {
        auto *button = new QPushButton(QString::fromUtf8(b.caption));
        button->setObjectName(QStringLiteral("Location%1").arg(b.action));
        button->setAutoDefault(false);
        const int action = b.action;
        connect(button, &QPushButton::clicked, this, [this, button, action] {
            switch (action) {
            case 0:
                if (const int row = chooseAttribute(button->mapToGlobal(button->rect().bottomLeft()));
                    row > 0)
                    insertLocation(QStringLiteral("<%1>/").arg(QLatin1String(GetFieldKeyword(row))));
                break;
            case 1:
                insertLocation(QStringLiteral("../"));
                break;
            case 2: {
                const QString folder = m_hooks.chooseFolder(this);
                if (!folder.isEmpty())
                    insertLocation(
                        literal(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')));
                break;
            }
            default:
                insertLocation(QStringLiteral("DEF:"));
                break;
            }
        });
        grid->addWidget(button, row, 0);
        grid->addWidget(new QLabel(QString::fromUtf8(b.description)), row, 1);
        ++row;
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    auto *reference = new QTextBrowser;
    reference->setObjectName(QStringLiteral("ReferencePage"));
    // Links in the reference page are not handed to an outside browser.
    reference->setOpenExternalLinks(false);
    reference->setSource(QUrl(QStringLiteral("qrc:/expressioneditor/reference.html")));

    const auto parserPage = [this](const QString &html) {
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(wrapped(html), 1);
        auto *wildcards = new QPushButton(QStringLiteral("Insert wildcard »"));
        wildcards->setAutoDefault(false);
        connect(wildcards, &QPushButton::clicked, this, [this, wildcards] { offerWildcards(wildcards); });
        pageLayout->addWidget(wildcards, 0, Qt::AlignLeft);
        return page;
    };

    // The stacked widget uses the page number as its index, so this order must match the Page
    // enum: PageNotice is 4, so the notice widget is fifth.
    QWidget *pages[AssistantChooser::kPageCount] = {
        m_attributePage,
        m_groupPage,
        wrapped(AssistantTexts::generalInstructions()),
        wrapped(AssistantTexts::renamingTips()),
        notice,
        location,
        reference,
        parserPage(AssistantTexts::parserAssistant()),
        parserPage(AssistantTexts::parserGroups()),
    };
    for (QWidget *page : pages)
        m_pages->addWidget(page);
    layout->addWidget(m_pages, 1);
    return box;
}

QWidget *CDlgDynStringEditor::buildPreview()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    m_previewCaption = new QLabel(m_parseMode || m_attribute == FieldNone
                                      ? QStringLiteral("Preview")
                                      : QStringLiteral("Preview of ") + fieldName(m_attribute));
    top->addWidget(m_previewCaption);
    top->addStretch();
    m_previewTabs = new QTabBar;
    m_previewTabs->setObjectName(QStringLiteral("PreviewTabs"));
    m_previewTabs->addTab(QStringLiteral("Selected Files"));
    if (!m_parseMode)
        m_previewTabs->addTab(QStringLiteral("Test Cases"));
    connect(m_previewTabs, &QTabBar::currentChanged, this, [this](int index) {
        m_preview->setSource(index == 1 ? ExpressionPreviewModel::Source::TestCases
                                        : ExpressionPreviewModel::Source::SelectedFiles);
    });
    top->addWidget(m_previewTabs);
    layout->addLayout(top);

    m_previewList = new QTableView;
    m_previewList->setObjectName(QStringLiteral("PreviewList"));
    m_previewList->setModel(m_preview);
    m_previewList->setShowGrid(true);
    m_previewList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_previewList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewList->setWordWrap(false);
    m_previewList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_previewList->verticalHeader()->hide();
    // Fixed row heights: a view that measured its rows would compute every one of them.
    m_previewList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_previewList->verticalHeader()->setDefaultSectionSize(m_previewList->fontMetrics().height() + 4);
    QHeaderView *header = m_previewList->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    if (m_parseMode) {
        // Parse mode has several narrow columns, with the first set to 100 pixels.
        header->setDefaultSectionSize(94);
        header->resizeSection(0, 100);
    } else {
        header->setStretchLastSection(true);
        header->setVisible(true);
    }
    // A model reset can lose the width given to the first column, so parse mode sets it again
    // after each reset.
    connect(m_preview, &QAbstractItemModel::modelReset, this, [this, header] {
        if (m_parseMode)
            header->resizeSection(0, 100);
    });
    layout->addWidget(m_previewList, 1);
    return box;
}

void CDlgDynStringEditor::touch(uint32_t bits)
{
    m_state |= bits;
    // Each call postpones the refresh by the full interval, so pending bits from several calls are
    // handled together.
    m_timer->start(); // restarts: a burst of edits refreshes once
}

void CDlgDynStringEditor::recompile(bool force)
{
    const QString text = m_edit->text();
    // An expression counts as compiled once it carries either mode flag; a default-constructed one
    // carries neither and is always rebuilt.
    const bool compiled =
        m_expression.GetFlags() & (CMediaDynamicString::DSF_RENDER | CMediaDynamicString::DSF_PARSER);
    // The last argument is true in render mode and false in parse mode, matching how the chooser
    // compiles.
    if (force || !compiled || text != m_expression.GetSource())
        m_expression = CMediaDynamicString(text, uint8_t(m_attribute), !m_parseMode);
}

void CDlgDynStringEditor::refresh()
{
    m_timer->stop();
    // The bits are copied and cleared first, because `applyAssistantPage` may set TextChanged in
    // `m_state` while running.
    const uint32_t state = m_state;
    m_state = 0;
    if (state & ApplyPage)
        applyAssistantPage();
    // The text counts as changed when it was pending, forced, or just rewritten by the page in the
    // step above.
    const bool textChanged = (state & (TextChanged | ForceCompile)) || (m_state & TextChanged);
    m_state = 0;
    if (state & (CaretMoved | TextChanged)) {
        const ExpressionElements::Edit edit = m_edit->edit();
        const ExpressionElements::Element element =
            ExpressionElements::findElementAt(edit.text, edit.selStart, edit.selEnd);
        const QString elementText = edit.text.mid(element.start, element.end - element.start);
        // The assistant is rebuilt only when the element moved, its text changed, or no page has
        // been shown yet.
        if (!(element == m_element) || elementText != m_elementText || m_shownPage < 0) {
            m_element = element;
            m_elementText = elementText;
            updateAssistant();
            // When the text changed, `applyColours` below receives the element anyway, so the tint
            // is only needed here otherwise.
            if (!textChanged)
                m_edit->tintElement(m_element);
        }
    }
    if (textChanged) {
        recompile((state & ForceCompile) != 0);
        m_edit->applyColours(ExpressionHighlight::spans(m_expression), m_element);
    }
    // The preview refreshes on every pass, including caret-only moves.
    m_preview->refresh();
    emit refreshed();
}

void CDlgDynStringEditor::updateAssistant()
{
    // The tab data holds the Tab value, which can differ from the index.
    const Tab tab = Tab(m_elementTabs->tabData(m_elementTabs->currentIndex()).toInt());
    const AssistantChooser::Choice choice = m_chooser.choose(tab, m_edit->text(), m_element, m_withNotices);
    if (choice.page == Page::PageNotice) {
        showNotice(choice.notice);
        return;
    }
    if (choice.hasNode) {
        const ElementOptions options = ElementOptions::fromNode(m_chooser.node(), m_elementText);
        if (choice.page == Page::PageGroup) {
            // Each case under the group node gives the span the group page later reports back
            // through `caseChosen`.
            QList<QPair<int, int>> spans;
            for (const auto &kase : m_chooser.node().children)
                spans.append({kase->spanStart, kase->spanEnd});
            m_groupPage->setOptions(options, spans);
        } else {
            m_attributePage->setOptions(options);
        }
    }
    showPage(choice.page);
}

void CDlgDynStringEditor::applyAssistantPage()
{
    // Only the attribute and group pages hold editable options; a change is dropped when any other
    // page is showing or the caret is on no element.
    ElementPage *page = m_shownPage == Page::PageAttribute ? m_attributePage
                        : m_shownPage == Page::PageGroup   ? m_groupPage
                                                           : nullptr;
    if (!page || m_element.kind == ExpressionElements::Kind::None)
        return;
    const QString text = page->options().toText(m_chooser.scratch());
    // Text that is empty or unchanged is not written, so the edit is not replaced and no recompile
    // follows.
    if (text.isEmpty() || text == m_elementText)
        return;
    const int start = m_element.start;
    // The caret goes just inside the element, at start + 1, so the element found at the next
    // refresh is still this one.
    m_edit->replaceRange(start, m_element.end, text, start + 1);
    // The end follows the new length: an element at 4..11 rewritten to 10 characters ends at 14.
    m_element.end = start + int(text.size());
    m_elementText = text;
    // This bit is read back by `refresh` right after this call.
    m_state |= TextChanged;
}

void CDlgDynStringEditor::showNotice(const QString &text)
{
    // Empty text only resets the label to "None" and leaves the current page in place.
    if (text.isEmpty()) {
        m_notice->setText(QStringLiteral("None"));
        return;
    }
    m_notice->setText(text);
    showPage(Page::PageNotice);
}

void CDlgDynStringEditor::showPage(int page)
{
    // The recorded page tells `applyAssistantPage` which options to read and lets `refresh` tell
    // whether any page has been shown.
    m_shownPage = page;
    m_pages->setCurrentIndex(page);
}

void CDlgDynStringEditor::pressInsertButton(int id)
{
    m_edit->applyEdit(ExpressionElements::pressButton(m_edit->edit(), id, m_parseMode));
    m_edit->setFocus();
    touch(TextChanged | CaretMoved);
}

void CDlgDynStringEditor::insertLocation(const QString &folder)
{
    // The new folder replaces whatever location prefix the text already has instead of being added
    // in front of it.
    m_edit->applyEdit(ExpressionElements::replaceLocationPrefix(m_edit->text(), folder));
    // Notices stay off until the next caret move, tab change or dismissal, so the page after an
    // insert does not show a notice.
    m_withNotices = false;
    touch(TextChanged | CaretMoved);
}

void CDlgDynStringEditor::insertAtCaret(const QString &text)
{
    m_edit->textCursor().insertText(text);
    touch(TextChanged | CaretMoved);
}

int CDlgDynStringEditor::chooseAttribute(const QPoint &globalPosition)
{
    // A hook, when set, replaces the menu entirely and its row is returned as it is.
    if (m_hooks.chooseAttribute)
        return m_hooks.chooseAttribute(globalPosition);
    QMenu menu(this);
    EditorFieldMenu::BuildFieldMenu(&menu, m_attribute, false, false);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Cancel"));
    const QAction *chosen = menu.exec(globalPosition);
    // The Cancel action and a dismissed menu both give 0, because only field actions carry a row
    // in their data.
    return chosen ? chosen->data().toInt() : 0;
}

void CDlgDynStringEditor::offerAttributeMenu(const QPoint &globalPosition)
{
    const int row = chooseAttribute(globalPosition);
    if (const char *keyword = GetFieldKeyword(row); row > FieldNone && keyword)
        insertAtCaret(QLatin1String(keyword) + QLatin1Char('>'));
}

void CDlgDynStringEditor::offerWildcards(QWidget *button)
{
    QMenu menu(this);
    for (const AssistantTexts::Wildcard &wildcard : AssistantTexts::wildcards())
        menu.addAction(wildcard.text + QLatin1Char('\t') + wildcard.description)->setData(wildcard.text);
    if (const QAction *chosen = menu.exec(button->mapToGlobal(button->rect().bottomLeft())))
        insertAtCaret(chosen->data().toString());
}

void CDlgDynStringEditor::accept()
{
    // A change on an assistant page goes into the text at the next refresh; OK pressed before
    // that pause ends must not drop it.
    if (m_state & ApplyPage)
        applyAssistantPage();
    m_result = m_edit->text();
    QDialog::accept();
}

bool CDlgDynStringEditor::EditDlgItem(QLineEdit *edit, int attribute, bool parseMode,
                                      std::vector<CMediaFile *> files)
{
    // Without a line edit there is nothing to read or write back.
    if (!edit)
        return false;
    CDlgDynStringEditor dialog(attribute, edit->text(), parseMode, std::move(files), edit->window());
    // Cancelling leaves the line edit unchanged and returns false.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // After OK, the dialog's result text replaces the line edit's contents.
    edit->setText(dialog.GetExpression());
    return true;
}
