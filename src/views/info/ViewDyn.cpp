#include "ViewDyn.h"

#include "views/shared/EditorPaneButton.h"
#include "PictureCache.h"
#include "SelectionSummary.h"
#include "views/shared/EditorLink.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/StringTable.h"
#include "uikit/ToolTipCtrlTracking.h"

#include "InfoBrowser.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {

constexpr uint32_t kVirtualKindsBit = 0x100;

// Draws the text in the area, wrapped at words where it can and anywhere in a word wider than the
// area (an address): the column beside a page is narrow. Only whole lines are drawn; a text too
// long for the area ends its last line with "..." (the pointer on it shows all of it).
void drawWrapped(QPainter &painter, const QRect &area, QString text)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, painter.font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    struct Line {
        int start = 0;
        qreal baseline = 0;
    };
    std::vector<Line> lines;
    qreal y = 0;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        if (!lines.empty() && y + line.height() > area.height()) {
            cut = true;
            break;
        }
        lines.push_back({line.textStart(), y + line.ascent()});
        y += line.height();
    }
    layout.endLayout();
    const QFontMetrics metrics(painter.font());
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        const int end = last ? int(text.size()) : lines[i + 1].start;
        QString part = text.mid(lines[i].start, end - lines[i].start);
        part.replace(QChar::LineSeparator, QLatin1Char(' '));
        part = part.trimmed();
        if (last && cut)
            part = metrics.elidedText(part, Qt::ElideRight, area.width());
        painter.drawText(QPointF(area.left(), area.top() + lines[i].baseline), part);
    }
}

// The file list shows, while a More value is typed, what it would make of each selected file.
void startEditPreview(QWidget *editor, const QModelIndex &index)
{
    OperationServices::ChangePreview *preview = OperationServices::changePreview();
    auto *line = qobject_cast<QLineEdit *>(editor);
    const auto *model = qobject_cast<const MoreListModel *>(index.model());
    if (!preview || !line || !model)
        return;
    preview->beginEditPreview(model->attributeAt(index.row()), 1);
    QObject::connect(line, &QLineEdit::textChanged, line, [](const QString &text) {
        if (OperationServices::ChangePreview *p = OperationServices::changePreview())
            p->editPreviewText(text);
    });
}

// The More list's in-place editor, watched by the pane for its Delete key.
class MoreListDelegate final : public QStyledItemDelegate {
public:
    MoreListDelegate(QObject *keyFilter, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_keyFilter(keyFilter)
    {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor) {
            editor->setObjectName(QStringLiteral("MoreEdit"));
            editor->installEventFilter(m_keyFilter);
            startEditPreview(editor, index);
        }
        return editor;
    }

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (OperationServices::ChangePreview *preview = OperationServices::changePreview())
            preview->stop();
        QStyledItemDelegate::destroyEditor(editor, index);
    }

private:
    QObject *m_keyFilter;
};

QColor color(Misc::ColorRef c)
{
    return PaneColors::toColor(c);
}

} // namespace

EditorSelectionView CViewDyn::editorSelection() const
{
    return EditorSelectionView(m_editor);
}

CViewDyn::CViewDyn(EditorLink &editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_moreReader(this)
    , m_lyricsReader(this)
{
    setObjectName(QStringLiteral("InfoPane"));
    fillDialogHooks();
    setMouseTracking(true);
    // Reached by Tab as every pane is.
    setFocusPolicy(Qt::StrongFocus);
    m_tip = new MiscMFC::CToolTipCtrlTracking(this);
    m_labelFont = QFont(QStringLiteral("Arial"));
    m_labelFont.setPointSize(7);
    m_valueFont = QFont(QStringLiteral("Arial"));
    m_valueFont.setPointSize(8);

    m_state.reportError = [this](int id) {
        if (m_hooks.reportError)
            m_hooks.reportError(id);
    };
    m_state.imagingUsable = [this] { return !m_hooks.imagingUsable || m_hooks.imagingUsable(); };

    // The More page: names and the editor's texts for the selection, edited in place.
    m_moreModel.setRowText([this](int attribute) { return m_editor.rowText(attribute); });
    m_moreModel.setSetValue(
        [this](int attribute, const QString &text) { m_editor.setFieldValue(attribute, text); });
    m_moreModel.setValueKnown([this](int attribute) { return moreValueKnown(attribute); });
    m_moreList = new QTableView(this);
    m_moreList->setObjectName(QStringLiteral("MoreList"));
    m_moreList->setModel(&m_moreModel);
    m_moreList->setItemDelegate(new MoreListDelegate(this, m_moreList));
    m_moreList->horizontalHeader()->hide();
    m_moreList->verticalHeader()->hide();
    // Rows as tight as a property list's, so most attributes fit without scrolling.
    m_moreList->verticalHeader()->setDefaultSectionSize(m_moreList->fontMetrics().height() + 6);
    m_moreList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_moreList->horizontalHeader()->setStretchLastSection(true);
    m_moreList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_moreList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_moreList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Tab leaves the list for the next pane; the arrow keys move between rows.
    m_moreList->setTabKeyNavigation(false);
    m_moreList->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette listPalette = m_moreList->palette();
    listPalette.setColor(QPalette::Base, color(PaneColors::kBox));
    listPalette.setColor(QPalette::Text, color(PaneColors::kInk));
    m_moreList->setPalette(listPalette);
    m_moreList->hide();
    connect(m_moreList, &QWidget::customContextMenuRequested, this, &CViewDyn::showMoreMenu);
    connect(m_moreList, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.column() == 1)
            openMoreEdit(index.row());
    });

    // The Lyrics page's edit; its contents belong to the lyrics page.
    m_lyricsEdit = new QPlainTextEdit(this);
    m_lyricsEdit->setObjectName(QStringLiteral("LyricsEdit"));
    m_lyricsEdit->setFont(m_valueFont);
    // Tab leaves the edit for the next pane, as in every other field of the window.
    m_lyricsEdit->setTabChangesFocus(true);
    QPalette editPalette = m_lyricsEdit->palette();
    editPalette.setColor(QPalette::Base, color(PaneColors::kBox));
    m_lyricsEdit->setPalette(editPalette);
    m_lyricsEdit->hide();
    // Typing makes Set clickable; leaving the edit applies what was typed (ApplyLyrics).
    connect(m_lyricsEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (m_fillingLyrics)
            return;
        m_state.button(7).set(PaneButton::RF_DISABLED, false);
        update();
    });

    m_pictureCache = new PictureCache(this);
    connect(m_pictureCache, &PictureCache::ready, this, [this] {
        if (m_state.page() == PagePicture)
            refreshPicturePage(m_pictureRefreshFull);
    });

    // Delete must stay inside the pane's editors: the main window binds it to moving files to
    // the trash.
    m_lyricsEdit->installEventFilter(this);
    // The browser keys, wherever the focus is inside the pane.
    for (Qt::Key key : {Qt::Key_Back, Qt::Key_Forward, Qt::Key_HomePage}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, key] { browserKey(key); });
    }
    m_moreList->viewport()->setMouseTracking(true);
    m_moreList->viewport()->installEventFilter(this);
    relayout();
}

CViewDyn::~CViewDyn()
{
    // The browser goes first, while the pane it reports its changes to is whole.
    if (m_browser)
        m_browser->setChanged({});
    delete m_browserWidget;
    m_browser = nullptr;
    if (OperationServices::panes() == this)
        OperationServices::setPanes(nullptr);
    m_moreReader.cancel();
    m_lyricsReader.cancel();
    PaneHotRow::set(nullptr, nullptr);
}

// --- pages

void CViewDyn::ShowPage(int page)
{
    if (m_state.switchTo(page) != InfoPaneState::Switch::Switched) {
        update();
        return;
    }
    const bool firstWebVisit = page == PageWeb && !m_browserTried;
    if (firstWebVisit)
        createBrowser();
    m_moreList->hide();
    m_lyricsEdit->hide();
    // The browser keeps its page and history while hidden.
    if (m_browserWidget)
        m_browserWidget->setVisible(page == PageWeb);
    if (m_webNotice)
        m_webNotice->setVisible(page == PageWeb);
    relayout();
    UpdateSelectionInfo(true);
    if (firstWebVisit && m_browser)
        goHome();
}

void CViewDyn::UpdateSelectionInfo(uint8_t full)
{
    if (full)
        m_statusText.clear();
    const EditorSelectionView selection = editorSelection();
    switch (m_state.page()) {
    case PageInfo:
        m_statusText =
            SelectionSummary::text(selection.files(), m_hooks.listHasItems && m_hooks.listHasItems());
        break;
    case PageMore:
        FillMoreList();
        break;
    case PageLyrics:
        refreshLyricsPage(full != 0);
        break;
    case PagePicture:
        refreshPicturePage(full != 0);
        break;
    case PageWeb:
        m_state.button(16).set(PaneButton::RF_DISABLED, !selection.HasSelection());
        refreshWebButtons();
        break;
    default:
        break;
    }
    update();
}

void CViewDyn::FillMoreList()
{
    const EditorSelectionView selection = editorSelection();
    if (!selection.HasSelection()) {
        m_moreList->hide();
        return;
    }
    const uint32_t kinds = selection.tagKindUnion() | (selection.hasVirtualFiles() ? kVirtualKindsBit : 0);
    // Another selection, or values that left memory (a save): what is known is asked again.
    std::vector<CMediaFile *> files = selection.files();
    const uint32_t epoch = CMediaFile::knownValuesEpoch();
    if (files != m_moreKnownFiles || epoch != m_moreKnownEpoch) {
        m_moreKnown.clear();
        m_moreAllKnown = false;
        m_morePrimed.clear();
        m_morePrimeQueue.clear();
        m_morePrimeScan.cancel();
        m_moreKnownFiles = std::move(files);
        m_moreKnownEpoch = epoch;
    }
    m_moreModel.setSeveralFiles(selection.HasMultiSelection());
    if (kinds != m_moreListKinds) {
        m_moreListKinds = kinds;
        const int scroll = m_moreList->verticalScrollBar() ? m_moreList->verticalScrollBar()->value() : 0;
        m_moreList->setUpdatesEnabled(false);
        m_moreModel.setItems(BuildMoreList(kinds & 0xFF, (kinds & kVirtualKindsBit) != 0));
        m_moreList->resizeColumnToContents(0);
        m_moreList->setUpdatesEnabled(true);
        m_moreList->verticalScrollBar()->setValue(scroll);
    } else {
        // The values are the editor's: read them again.
        m_moreModel.refreshValues();
    }
    m_moreList->show();
}

void CViewDyn::ShowField(int attribute)
{
    if (attribute == FieldLyrics) {
        ShowPage(PageLyrics);
        m_lyricsEdit->setFocus();
        return;
    }
    ShowPage(PageMore);
    FillMoreList();
    const int row = m_moreModel.rowOf(attribute);
    if (row < 0)
        return;
    m_moreList->selectRow(row);
    m_moreList->scrollTo(m_moreModel.index(row, 1));
    // Values still being read: the edit opens when they are in.
    if (!moreValueKnown(attribute)) {
        m_moreEditPending = attribute;
        return;
    }
    openMoreEdit(row);
}

bool CViewDyn::moreValueKnown(int attribute)
{
    if (m_moreAllKnown) {
        if (m_morePrimed.count(attribute))
            return true;
        primeMoreValue(attribute);
        return m_morePrimed.count(attribute) != 0;
    }
    if (m_moreKnown.count(attribute))
        return true;
    // The reader refreshes the list when it is done.
    if (m_moreReader.isRunning())
        return false;
    const std::vector<CMediaFile *> files = editorSelection().files();
    for (CMediaFile *file : files) {
        if (!file->IsFieldKnown(attribute)) {
            readMoreValues();
            return false;
        }
    }
    m_moreKnown.insert(attribute);
    return true;
}

void CViewDyn::primeMoreValue(int attribute)
{
    // A small selection's text is had at once.
    constexpr int kLargeSelection = 2000;
    if (editorSelection().count() < kLargeSelection) {
        m_editor.rowText(attribute);
        m_morePrimed.insert(attribute);
        return;
    }
    if (std::find(m_morePrimeQueue.begin(), m_morePrimeQueue.end(), attribute) != m_morePrimeQueue.end())
        return;
    m_morePrimeQueue.push_back(attribute);
    if (m_morePrimeQueue.size() == 1)
        primeNextMoreValue();
}

void CViewDyn::primeNextMoreValue()
{
    // A slice of one row's look a pass of the event loop.
    QTimer::singleShot(0, this, [this] {
        if (m_morePrimeQueue.empty()) {
            m_morePrimeScan.cancel();
            return;
        }
        const int next = m_morePrimeQueue.front();
        // The editor's texts are for its selection: a look over other files caches nothing.
        if (!m_moreAllKnown || editorSelection().files() != m_moreKnownFiles) {
            m_morePrimeQueue.erase(m_morePrimeQueue.begin());
            m_morePrimeScan.cancel();
        } else if (m_editor.hasRowText(next)) {
            // The editor worked the text out meanwhile (or an edit set it): that one holds.
            m_morePrimeQueue.erase(m_morePrimeQueue.begin());
            m_morePrimeScan.cancel();
            m_morePrimed.insert(next);
            m_moreModel.refreshValue(m_moreModel.rowOf(next));
        } else {
            if (!m_morePrimeScan.isActive() || m_morePrimeScan.attribute() != next)
                m_morePrimeScan.start(m_moreKnownFiles, next);
            constexpr int64_t kSliceNs = 8'000'000;
            if (m_morePrimeScan.step(kSliceNs)) {
                m_morePrimeQueue.erase(m_morePrimeQueue.begin());
                // The editor keeps the text for the selection, as if it had worked it out.
                m_editor.keepRowText(next, m_morePrimeScan.isCommon(), m_morePrimeScan.text());
                m_morePrimed.insert(next);
                m_moreModel.refreshValue(m_moreModel.rowOf(next));
            }
        }
        if (!m_morePrimeQueue.empty())
            primeNextMoreValue();
    });
}

void CViewDyn::readMoreValues()
{
    std::vector<int> attributes;
    for (const MoreListItem &item : m_moreModel.items())
        attributes.push_back(item.attribute);
    const uint32_t epoch = CMediaFile::knownValuesEpoch();
    std::vector<CMediaFile *> files = editorSelection().files();
    // One value read parses the file once and keeps every stored value; the rest are answered
    // from memory.
    m_moreReader.start(
        files,
        [attributes](size_t, CMediaFile *file) {
            for (int attribute : attributes)
                if (!file->IsFieldKnown(attribute))
                    (void)file->GetField(attribute);
        },
        [this, epoch, files](size_t, size_t, bool done) {
            if (!done)
                return;
            m_moreKnown.clear();
            m_morePrimed.clear();
            // Every value of every file read is in memory, unless some left it meanwhile.
            m_moreAllKnown = epoch == CMediaFile::knownValuesEpoch() && m_moreKnownEpoch == epoch &&
                             m_moreKnownFiles == files;
            m_moreModel.refreshValues();
            if (const int pending = std::exchange(m_moreEditPending, 0);
                pending && m_state.page() == PageMore) {
                const int row = m_moreModel.rowOf(pending);
                if (row >= 0 && moreValueKnown(pending))
                    openMoreEdit(row);
            }
        });
}

void CViewDyn::openMoreEdit(int row)
{
    const QModelIndex index = m_moreModel.index(row, 1);
    if (!index.isValid())
        return;
    m_moreList->setCurrentIndex(index);
    m_moreList->edit(index);
}

void CViewDyn::showMoreMenu(const QPoint &pos)
{
    const QModelIndex index = m_moreList->indexAt(pos);
    if (!index.isValid() || !editorSelection().HasSelection())
        return;
    m_editor.showFieldMenu(m_moreModel.attributeAt(index.row()), m_moreList->viewport()->mapToGlobal(pos));
}

void CViewDyn::ClickButton(int index, PaneButton::HitPart part)
{
    if (index <= 0 || index >= InfoPaneState::kButtonCount ||
        m_state.button(index).has(PaneButton::RF_DISABLED))
        return;
    if (index <= PageWeb)
        ShowPage(index);
    else if (index <= 10)
        clickLyricsButton(index);
    else if (index <= 15)
        clickPictureButton(index, part);
    else
        clickWebButton(index, part);
    update();
}

// --- layout and painting

void CViewDyn::relayout()
{
    const auto [first, last] = InfoPaneState::pageButtonRange(m_state.page());
    m_layout = InfoPaneLayout::compute(width(), height(), m_state.page(), last - first + 1);
    for (int i = PageInfo; i <= PageWeb; ++i)
        m_state.button(i).rect = m_layout.tabs[size_t(i)];
    for (int i = 6; i < InfoPaneState::kButtonCount; ++i)
        m_state.button(i).rect = QRect();
    for (int i = first; i <= last; ++i)
        m_state.button(i).rect = m_layout.buttons[size_t(i - first)];
    if (m_state.page() == PageMore)
        m_moreList->setGeometry(m_layout.child);
    else if (m_state.page() == PageLyrics)
        m_lyricsEdit->setGeometry(m_layout.child);
    else if (m_state.page() == PageWeb) {
        if (m_browserWidget)
            m_browserWidget->setGeometry(m_layout.child);
        if (m_webNotice)
            m_webNotice->setGeometry(m_layout.child);
    }
}

void CViewDyn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void CViewDyn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(PaneColors::kBackground));
    const bool filesSelected = editorSelection().HasSelection();
    const PaneButton *hot = PaneHotRow::get();
    const auto [first, last] = InfoPaneState::pageButtonRange(m_state.page());
    auto paintButton = [&](int i) {
        const PaneButton &b = m_state.button(i);
        b.Paint(painter, &b == hot, true, m_labelFont, m_valueFont);
    };
    for (int i = PageInfo; i <= PageWeb; ++i)
        paintButton(i);
    for (int i = first; i <= last; ++i)
        paintButton(i);

    painter.setPen(QPen(color(PaneColors::kInk), 1));
    painter.drawLine(17, m_layout.lineY, width() - 17, m_layout.lineY);

    if (m_state.page() == PageInfo) {
        // The decoration in the bottom-right corner: a few rounded strokes in the pane's colours.
        const QRect mark(width() - 20 - 120, height() - 20 - 107, 120, 107);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QColor ink = color(PaneColors::kBox);
        ink.setAlpha(70);
        painter.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark.adjusted(30, 20, -30, -27));
        painter.drawLine(mark.center() + QPoint(20, 20), mark.bottomRight() - QPoint(10, 5));
        painter.setRenderHint(QPainter::Antialiasing, false);
    } else {
        painter.setPen(QPen(color(PaneColors::kInk), 1));
        const bool filled = filesSelected || m_state.page() == PageWeb;
        painter.setBrush(filled ? QBrush(color(PaneColors::kBox)) : QBrush(Qt::NoBrush));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawRoundedRect(QRectF(m_layout.content).adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
        painter.setRenderHint(QPainter::Antialiasing, false);
        if (m_state.page() == PagePicture)
            paintPicturePage(painter);
    }

    if (!m_statusText.isEmpty()) {
        QString text = m_statusText;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        painter.setFont(m_valueFont);
        painter.setPen(color(PaneColors::kBox));
        painter.setClipRect(m_layout.textArea);
        drawWrapped(painter, m_layout.textArea, text);
    }
    // The focus shows as a ring inside the pane's edge, as in the tag editor.
    if (hasFocus()) {
        painter.setClipping(false);
        DrawFocusRing(painter, rect());
    }
}

// --- mouse and keys

void CViewDyn::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int hit = m_state.hitTest(pos);
    PaneButton *counted =
        hit && !m_state.button(hit).has(PaneButton::RF_DISABLED) ? &m_state.button(hit) : nullptr;
    if (m_hooks.statusText) {
        const uint32_t prompt = m_state.button(m_state.page()).promptId;
        m_hooks.statusText(prompt ? Strings::text(int(prompt)) : QString());
    }
    if (counted && !counted->tip.isEmpty()) {
        m_tip->ShowAt(counted->tip, QRect(mapToGlobal(counted->rect.topLeft()), counted->rect.size()), 2);
        setCursor(Qt::PointingHandCursor);
    } else if (m_state.page() >= PageLyrics && !m_statusText.isEmpty() && m_layout.textArea.contains(pos)) {
        // The column may be too short for the whole text: the pointer on it shows all of it.
        m_tip->ShowAt(m_statusText, QRect(mapToGlobal(m_layout.textArea.topLeft()), m_layout.textArea.size()),
                      2);
        unsetCursor();
    } else {
        m_tip->Hide();
        unsetCursor();
    }
    PaneHotRow::set(counted, this);
}

void CViewDyn::leaveEvent(QEvent *event)
{
    m_tip->Hide();
    PaneHotRow::set(nullptr, nullptr);
    unsetCursor();
    QWidget::leaveEvent(event);
}

void CViewDyn::mousePressEvent(QMouseEvent *event)
{
    PaneHotRow::set(nullptr, nullptr);
    m_tip->Hide();
    if (event->button() != Qt::LeftButton)
        return;
    PaneButton::HitPart part = PaneButton::HitNone;
    const int hit = m_state.hitTest(event->position().toPoint(), &part);
    ClickButton(hit, part);
}

void CViewDyn::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1 && m_hooks.openHelp) {
        m_hooks.openHelp();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CViewDyn::event(QEvent *event)
{
    // The tracking tip shows the buttons' tips; Qt's own tool tip has nothing to add.
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void CViewDyn::trackMoreMark(const QPoint &viewportPos)
{
    const QModelIndex index = m_moreList->indexAt(viewportPos);
    const QRect cell = m_moreList->visualRect(index);
    const QString tip =
        index.isValid() && index.column() == 0 && viewportPos.x() < cell.left() + MoreListModel::kMarkZone
            ? m_moreModel.data(index, MoreListModel::MarkTipRole).toString()
            : QString();
    if (tip.isEmpty()) {
        m_tip->Hide();
        return;
    }
    const QRect zone(cell.left(), cell.top(), MoreListModel::kMarkZone, cell.height());
    m_tip->ShowAt(tip, QRect(m_moreList->viewport()->mapToGlobal(zone.topLeft()), zone.size()), 5);
}

bool CViewDyn::eventFilter(QObject *watched, QEvent *event)
{
    // Claiming the shortcut keeps Delete with the focused editor: the main window's Delete
    // (files to the trash) never sees it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier &&
            (watched == m_lyricsEdit || watched->objectName() == QLatin1String("MoreEdit"))) {
            event->accept();
            return true;
        }
    }
    // Leaving the edit applies what was typed, also when the edit goes because the page does.
    if (watched == m_lyricsEdit && event->type() == QEvent::FocusOut && m_lyrics.file())
        ApplyLyrics();
    if (watched == m_moreList->viewport()) {
        if (event->type() == QEvent::MouseMove)
            trackMoreMark(static_cast<QMouseEvent *>(event)->position().toPoint());
        else if (event->type() == QEvent::Leave)
            m_tip->Hide();
    }
    return QWidget::eventFilter(watched, event);
}
