/*
 * Runs the tag editor pane: a widget that paints the attribute rows kept in m_rows, opens a line
 * edit or a plain text box over a row to edit it, and answers mouse and keys. Selection changes
 * and worker notices never redraw at once: they restart single-shot timers so that a burst gathers
 * into one refresh, and large selections recompute their rows in steps driven by a zero-interval
 * timer. Info pane refreshes gather their bits until m_infoTimer fires. The constructor registers
 * the widget as the global instance, the EditorLink instance and the folder service, and the
 * destructor undoes each only while it still points here.
 */
#include "ViewEdit.h"

#include "EditorGenres.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/StringTable.h"
#include "platform/threads/HandOff.h"
#include "settings/CommandIds.h"
#include "uikit/DlgToolBar.h"
#include "uikit/ToolTipCtrlTracking.h"
#include "views/shared/WaitCursor.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringListModel>
#include <QThread>

namespace {

// Set by the constructor; cleared by the destructor only while it still points at that widget, so
// a newer editor stays registered.
CViewEdit *g_viewEdit = nullptr; // UI thread only

using PaneColors::toColor;

} // namespace

CViewEdit::CViewEdit(const Settings::RootPtr &settings, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TagEditor"));
    m_settingsRoot = settings;
    fillDialogHooks();
    m_recentExpressions.Bind(settings);
    m_recentPatterns.Bind(settings);
    m_recentFolders.Bind(settings);
    m_renameExpression.Bind(settings);
    m_emptyFolderFiles.Bind(settings);
    m_emptyFolderTypes.Bind(settings);
    if (m_enumFormat.Bind(settings))
        *m_enumFormat = QStringLiteral("##");
    if (m_enumDefaultFormat.Bind(settings))
        *m_enumDefaultFormat = QStringLiteral("##");
    setAcceptDrops(true);
    setMouseTracking(true);
    // Reached by Tab as every pane is.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rect before drawing anything, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(0, 0);

    m_labelFont = QFont(QStringLiteral("Arial"));
    m_labelFont.setPointSize(7);
    m_valueFont = QFont(QStringLiteral("Arial"));
    m_valueFont.setPointSize(8);

    createEditControls();
    createToolBar();
    m_tip = new MiscMFC::CToolTipCtrlTracking(this);

    // Named children of the pane, so that a profile, a bench or a test can tell the editor's work
    // apart.
    m_rowsTimer.setObjectName(QStringLiteral("editorRows"));
    m_rowsStepTimer.setObjectName(QStringLiteral("editorRowsStep"));
    // Each selection change restarts this single-shot timer, so several changes within
    // kRowsRefreshMs lead to a single RecomputeRows(true).
    m_rowsTimer.setSingleShot(true);
    m_rowsTimer.setInterval(kRowsRefreshMs);
    connect(&m_rowsTimer, &QTimer::timeout, this, [this] { RecomputeRows(true); });
    // With interval 0 the step timer fires whenever the event loop is free; each tick spends up to
    // kRowsStepMs and stops the timer, then repaints, once recomputeStep reports the recompute
    // finished.
    m_rowsStepTimer.setInterval(0);
    connect(&m_rowsStepTimer, &QTimer::timeout, this, [this] {
        if (m_rows.recomputeStep(kRowsStepMs)) {
            m_rowsStepTimer.stop();
            update();
        }
    });
    // Workers' refreshes gather for a moment, so that a worker moving file after file wakes the
    // window once per delivery, not once per file.
    m_workerRefreshTimer.setSingleShot(true);
    m_workerRefreshTimer.setInterval(10);
    connect(&m_workerRefreshTimer, &QTimer::timeout, this, [this] {
        // The flag is cleared before refreshing, so a worker notice that arrives during the
        // refresh posts a new one instead of being lost.
        m_refreshPosted = false;
        ScheduleRefresh();
        RefreshInfoPane(false, 0);
    });
    m_infoTimer.setSingleShot(true);
    // RefreshInfoPane(false, ...) only restarts this timer; when it fires, RefreshInfoPane(true,
    // 0) delivers every bit gathered meanwhile.
    m_infoTimer.setInterval(kInfoRefreshMs);
    connect(&m_infoTimer, &QTimer::timeout, this, [this] { RefreshInfoPane(true, 0); });
    m_cleanupTimer.setSingleShot(true);
    m_cleanupTimer.setInterval(kCleanupDelayMs);
    connect(&m_cleanupTimer, &QTimer::timeout, this, [this] { DeleteEmptyFolders(QString(), true); });

    // The rows are laid out and computed for no files before the widget is published through
    // g_viewEdit and EditorLink.
    m_rows.layout(width(), height());
    m_rows.recompute({});
    g_viewEdit = this;
    EditorLink::setInstance(this);
    // Paired with publishDisabledRows(false) in the destructor, which runs only while this widget
    // is still the EditorLink instance.
    m_rows.publishDisabledRows(true);
    // m_clipboardHasImage caches whether the clipboard holds an image, read once now and again on
    // every dataChanged; null mime data counts as no image.
    const auto readClipboard = [this] {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        m_clipboardHasImage = data && data->hasImage();
    };
    readClipboard();
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, readClipboard);
    MediaServices::setFolders(this);
}

CViewEdit::~CViewEdit()
{
    // Each registration is undone only while it still points at this widget, so destroying an
    // older editor after a newer one took over leaves the newer one in place.
    if (EditorLink::instance() == this) {
        EditorLink::setInstance(nullptr);
        m_rows.publishDisabledRows(false);
    }
    if (MediaServices::folders() == this)
        MediaServices::setFolders(nullptr);
    if (g_viewEdit == this)
        g_viewEdit = nullptr;
    PaneHotRow::forget(this);
    // The selected files are let go: once the registry lets go of one too (on removal, at exit)
    // nothing would delete it.
    m_Selection.clear();
}

CViewEdit *CViewEdit::instance()
{
    return g_viewEdit;
}

void CViewEdit::createEditControls()
{
    QPalette look = palette();
    // Both edit boxes take the box colour as base and window, so an open edit blends into the row
    // it covers.
    look.setColor(QPalette::Base, toColor(PaneColors::kBox));
    look.setColor(QPalette::Window, toColor(PaneColors::kBox));

    m_singleEdit = new QLineEdit(this);
    m_singleEdit->setObjectName(QStringLiteral("FieldEdit"));
    m_singleEdit->setFrame(false);
    m_singleEdit->setFont(m_valueFont);
    m_singleEdit->setPalette(look);
    m_singleEdit->hide();
    // Events of the line edit pass through this widget's eventFilter first.
    m_singleEdit->installEventFilter(this);
    // textEdited fires only on user edits, not on setText, so text filled in by code does not
    // reach onFieldTextChanged.
    connect(m_singleEdit, &QLineEdit::textEdited, this, &CViewEdit::onFieldTextChanged);

    m_multiEdit = new QPlainTextEdit(this);
    m_multiEdit->setObjectName(QStringLiteral("CommentEdit"));
    m_multiEdit->setFrameShape(QFrame::NoFrame);
    m_multiEdit->setFont(m_valueFont);
    m_multiEdit->setPalette(look);
    m_multiEdit->setTabChangesFocus(false);
    m_multiEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_multiEdit->hide();
    m_multiEdit->installEventFilter(this);
    // The Comment box follows the change preview as the line edit does.
    connect(m_multiEdit, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged fires on every change, text set by code included, so the preview is fed only
        // while the Comment box is the active edit.
        if (m_activeEdit == m_multiEdit)
            onFieldTextChanged(m_multiEdit->toPlainText());
    });
    m_activeEdit = m_singleEdit;

    // The drop-down list under a row is a plain list view over a string model; a click on an item
    // reaches onDropListClick.
    m_dropModel = new QStringListModel(this);
    m_dropList = new QListView(this);
    m_dropList->setObjectName(QStringLiteral("GenreList"));
    m_dropList->setModel(m_dropModel);
    m_dropList->setFont(m_valueFont);
    m_dropList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dropList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dropList->setUniformItemSizes(true);
    // The edit keeps the focus while the list is used: a click on the list never ends the edit.
    m_dropList->setFocusPolicy(Qt::NoFocus);
    QPalette listLook = m_dropList->palette();
    listLook.setColor(QPalette::Base, toColor(PaneColors::kBox));
    listLook.setColor(QPalette::Text, toColor(PaneColors::kInk));
    m_dropList->setPalette(listLook);
    m_dropList->hide();
    connect(m_dropList, &QListView::clicked, this, &CViewEdit::onDropListClick);
}

void CViewEdit::showPrompt(const QString &text)
{
    // statusPrompt is emitted only on a change, so mouse moves that keep the same prompt send
    // nothing.
    if (text == m_prompt)
        return;
    m_prompt = text;
    emit statusPrompt(text);
}

// Example: a row at (20, 40) sized 100×18 gives the area (18, 26) sized 104×34.
QRect CViewEdit::rowArea(int row) const
{
    // The label and the mark sit above the box.
    return m_rows.row(row).rect.adjusted(-2, -14, 2, 2);
}

// --- the selection

void CViewEdit::AddToSelection(CMediaFile *file)
{
    // add returns false for a file already selected; nothing is recomputed then.
    if (!m_Selection.add(file))
        return;
    // A new selection is a new subject: the files gone from the last one are no longer its news.
    m_goneRenames.clear();
    dropRowsInSteps();
    m_rowsTimer.start();
    // Bit 1 is ORed into m_infoBits and reaches the info pane when m_infoTimer fires.
    RefreshInfoPane(false, 1);
}

bool CViewEdit::RemoveFromSelection(CMediaFile *file)
{
    if (!m_Selection.remove(file))
        return false;
    dropRowsInSteps();
    m_rowsTimer.start();
    RefreshInfoPane(false, 1);
    return true;
}

// The selection changed: a recompute in steps would read files no longer selected.
void CViewEdit::dropRowsInSteps()
{
    // With no stepped recompute running there is nothing to drop; otherwise the step timer stops
    // before the partial work is dropped, and the rows timer restarts so a full recompute follows.
    if (!m_rows.recomputing())
        return;
    m_rowsStepTimer.stop();
    m_rows.dropRecompute();
    m_rowsTimer.start();
}

void CViewEdit::ScheduleRefresh()
{
    // Restarting the running timer pushes the recompute back, so refreshes within kRowsRefreshMs
    // collapse into one.
    m_rowsTimer.start();
}

void CViewEdit::refreshEditor(CMediaFile *)
{
    // On the UI thread the refresh is scheduled directly; from another thread only a queued call
    // may start the timer, since a QTimer must be started from its own thread.
    if (QThread::currentThread() == thread()) {
        ScheduleRefresh();
        RefreshInfoPane(false, 0);
        return;
    }
    // A burst of changes from the workers (a rename of many files) posts one refresh, not one
    // per file.
    if (m_refreshPosted.exchange(true))
        return;
    // Reached only by the first notice since the flag was last cleared by the timer slot; the
    // queued call, wrapped by platform::handOff, starts m_workerRefreshTimer on the UI thread.
    QMetaObject::invokeMethod(&m_workerRefreshTimer,
                              platform::handOff([timer = &m_workerRefreshTimer] { timer->start(); }),
                              Qt::QueuedConnection);
}

void CViewEdit::RefreshInfoPane(bool now, uint8_t bits)
{
    // Bits are ORed in on every call and a deferred call only restarts the timer, so the hook gets
    // the union since the last delivery: calls with 1 then 0 deliver 1.
    m_infoBits |= bits;
    if (!now) {
        m_infoTimer.start();
        return;
    }
    m_infoTimer.stop();
    // m_infoBits is cleared before the hook runs, so bits added during the hook wait for the next
    // delivery.
    const uint8_t collected = m_infoBits;
    m_infoBits = 0;
    if (m_hooks.refreshInfoPane)
        m_hooks.refreshInfoPane(collected);
}

void CViewEdit::UpdateFiles()
{
    WaitCursor wait;
    bool cdTracks = false;
    for (CMediaFile *file : m_Selection.files()) {
        // AcceptCompletedFields(false) runs on each file first, CD tracks included, which are then
        // left to ripSelection instead of SaveChanges.
        file->AcceptCompletedFields(false);
        if (file->HasFlag(CMediaFile::FlagCdTrack)) {
            cdTracks = true;
            continue;
        }
        if (!file->SaveChanges(false))
            qWarning("cannot queue the save of %s", qPrintable(file->GetFilePath()));
    }
    // Tracks of an audio CD are saved by ripping them.
    if (cdTracks && m_hooks.ripSelection)
        m_hooks.ripSelection();
    ScheduleRefresh();
}

void CViewEdit::TogglePin()
{
    // Each file's flag flips on its own, so a mixed selection swaps per file instead of all
    // becoming pinned; a copy of the list is walked back to front.
    std::vector<CMediaFile *> files = m_Selection.files();
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        CMediaFile *file = *it;
        file->SetFlag(CMediaFile::FlagPinned, !file->HasFlag(CMediaFile::FlagPinned));
        file->UpdateViews(CMediaFile::SkipEditor);
    }
}

// --- the rows

void CViewEdit::RecomputeRows(bool now)
{
    // With now false this only restarts the timer, whose timeout calls back with true.
    if (!now) {
        m_rowsTimer.start();
        return;
    }
    m_rowsTimer.stop();
    // later: the preset panels refresh their Apply buttons here (presets layer).
    std::vector<CMediaFile *> files = m_Selection.files();
    // From kRowsInStepsFrom files on, the work is spread over ticks of m_rowsStepTimer; the files
    // move into m_rows, and dropRowsInSteps drops them if the selection changes first.
    if (files.size() >= kRowsInStepsFrom) {
        m_rows.beginRecompute(std::move(files));
        m_rowsStepTimer.start();
        return;
    }
    // A smaller selection is computed at once; the step timer stops so no earlier stepped
    // recompute finishes over these rows.
    m_rowsStepTimer.stop();
    m_rows.recompute(files);
    update();
}

QString CViewEdit::GetRowText(int attribute, bool *differs)
{
    return m_rows.GetRowText(m_Selection.files(), attribute, differs);
}

// --- painting and layout

void CViewEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), toColor(PaneColors::kBackground));
    const bool files = m_Selection.HasSelection();
    // Index 0 is what HitTestRows gives outside every row, as mousePressEvent and mouseMoveEvent
    // read it, so painting starts at 1.
    for (int i = 1; i < EditorRows::kRowCount; ++i) {
        const PaneButton &row = m_rows.row(i);
        row.Paint(painter, &row == PaneHotRow::get(), files, m_labelFont, m_valueFont);
    }
    const int y = m_rows.row(EditorRows::RowComment).bottom() + 17;
    painter.setPen(QPen(toColor(PaneColors::kInk), 1));
    painter.drawLine(17, y, width() - 77, y);
    // The focus shows as a ring inside the pane's edge, and around the row Return would open.
    if (hasFocus()) {
        DrawFocusRing(painter, rect());
        // The dotted ring marks currentRow() only when files are selected and no edit is open.
        if (files && m_editedRow < 0) {
            painter.setPen(QPen(toColor(PaneColors::kHover), 1, Qt::DotLine));
            painter.drawRoundedRect(QRectF(m_rows.row(currentRow()).rect).adjusted(-2.5, -2.5, 2.5, 2.5), 4, 4);
        }
    }
}

void CViewEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_rows.layout(width(), height());
    if (m_editedRow >= 0) {
        // The open edit follows its row.
        const int row = m_editedRow;
        const PaneButton &box = m_rows.row(row);
        // The edit leaves 7 px of the box on each side and 15 px more for an arrow: a box from x
        // 10 to right 200 with an arrow gives an edit from 17 to 178.
        const int right = box.right() - 7 - (box.has(PaneButton::RF_ARROW) ? 15 : 0);
        m_activeEdit->setGeometry(paneBox(box.rect.x() + 7, box.rect.y() + 3, right, box.bottom() - 2));
        if (row == EditorRows::RowTitle || row == EditorRows::RowArtist || row == EditorRows::RowAlbum ||
            row == EditorRows::RowComment || row == EditorRows::RowRename)
            m_toolBar->MoveTo(box.right() - 13, box.rect.y());
    }
}

// --- mouse

void CViewEdit::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The order matters: a pending text drag is checked first, then a running drag selection, then
    // a press that may turn into one; only with none of these does hovering update prompt, tip and
    // cursor.
    if (m_dragStartRow > 0 && (event->buttons() & Qt::LeftButton)) {
        // Both press states are cleared before the drag, so the release that follows does not also
        // open an edit.
        if (!m_rows.row(m_dragStartRow).rect.contains(pos)) {
            const int row = m_dragStartRow;
            m_dragStartRow = -1;
            m_pressRow = -1;
            DragFieldText(row);
        }
        return;
    }
    if (m_dragSelecting && (event->buttons() & Qt::LeftButton)) {
        dragSelectTo(pos);
        return;
    }
    if (m_pressRow > 0 && (event->buttons() & Qt::LeftButton)) {
        // The press turns into a selection only once the pointer has moved startDragDistance (in
        // Manhattan length) from the press point.
        if ((pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            // A press that moves opens the edit and selects from the press point.
            const int row = m_pressRow;
            m_pressRow = -1;
            BeginFieldEdit(row);
            // BeginFieldEdit may not open this row; the drag selection starts only when the edit
            // did open on it.
            if (m_editedRow == row) {
                m_dragSelecting = true;
                if (m_activeEdit == m_singleEdit) {
                    m_dragAnchor = m_singleEdit->cursorPositionAt(m_singleEdit->mapFrom(this, m_pressPos));
                } else {
                    const QPoint at = m_multiEdit->viewport()->mapFrom(this, m_pressPos);
                    m_dragAnchor = m_multiEdit->cursorForPosition(at).position();
                }
                dragSelectTo(pos);
            }
        }
        return;
    }

    PaneButton::HitPart part = PaneButton::HitNone;
    const int index = m_rows.HitTestRows(pos, &part);
    PaneButton *row = index > 0 ? &m_rows.row(index) : nullptr;
    const bool overCommand = part == PaneButton::HitButton || part == PaneButton::HitArrow;
    showPrompt(row && overCommand && row->promptId ? Strings::text(int(row->promptId))
                                                   : Strings::text(kStatusFieldHelp));
    // With nothing selected every hover state is reset: arrow cursor, no tip, no hot row.
    if (!m_Selection.HasSelection()) {
        setCursor(Qt::ArrowCursor);
        m_tip->Hide();
        PaneHotRow::set(nullptr, this);
        return;
    }

    if (row && part == PaneButton::HitMark) {
        const QString text =
            row->has(PaneButton::RF_DISABLED) ? QStringLiteral("Enable") : QStringLiteral("Disable");
        m_tip->ShowAt(text, QRect(mapToGlobal(row->markRect().topLeft()), row->markRect().size()), 2);
    } else if (row && overCommand && !row->tip.isEmpty()) {
        m_tip->ShowAt(row->tip, QRect(mapToGlobal(row->rect.topLeft()), row->rect.size()), 2);
    } else {
        m_tip->Hide();
    }

    // A disabled row shows a pointing hand over its field, since a press there enables it, and an
    // arrow over its button, since a press there only calls EndFieldEdit(true).
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (row) {
        const bool disabled = row->has(PaneButton::RF_DISABLED);
        switch (part) {
        case PaneButton::HitField:
            shape = disabled ? Qt::PointingHandCursor : Qt::IBeamCursor;
            break;
        case PaneButton::HitButton:
            shape = disabled ? Qt::ArrowCursor : Qt::PointingHandCursor;
            break;
        case PaneButton::HitMark:
        case PaneButton::HitArrow:
            shape = Qt::PointingHandCursor;
            break;
        case PaneButton::HitNone:
            break;
        }
    }
    setCursor(shape);
    PaneHotRow::set(row, this);
}

void CViewEdit::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_tip->Hide();
    // The status bar goes back to what an open edit asks, or to nothing.
    if (m_editedRow >= 0)
        showPrompt(Strings::text(m_editedRow == EditorRows::RowRename ? kStatusRenameHelp : kStatusEditHelp));
    else
        showPrompt(QString());
    PaneHotRow::leave(this);
}

void CViewEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // With nothing selected a left press is swallowed.
    if (!m_Selection.HasSelection())
        return;
    m_tip->Hide();
    PaneButton::HitPart part = PaneButton::HitNone;
    const QPoint pos = event->position().toPoint();
    const int row = m_rows.HitTestRows(pos, &part);
    // A press outside every row calls EndFieldEdit(true) and goes no further.
    if (row == 0) {
        EndFieldEdit(true);
        return;
    }
    pressOnRow(row, part, pos);
}

void CViewEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A release ends any drag selection; a press that never moved far enough opens the edit
        // here, so a plain click edits on release.
        m_dragSelecting = false;
        m_dragStartRow = -1;
        if (m_pressRow > 0) {
            const int row = m_pressRow;
            m_pressRow = -1;
            BeginFieldEdit(row);
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void CViewEdit::pressOnRow(int row, PaneButton::HitPart part, const QPoint &pos)
{
    PaneButton &box = m_rows.row(row);
    switch (part) {
    case PaneButton::HitField:
        // A press on a disabled field enables the row before anything else.
        if (box.has(PaneButton::RF_DISABLED))
            m_rows.setRowDisabled(row, false);
        ShowDropList(row, false);
        // With Shift, Ctrl or Alt the row's text is dragged once the pointer leaves the row; a
        // press that stays in the row is a click.
        if (QGuiApplication::keyboardModifiers() &
            (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            m_dragStartRow = row;
        // m_pressRow is set whatever the modifiers: with one held, mouseMoveEvent checks
        // m_dragStartRow first, so moving inside the row starts no selection, and a release inside
        // it still opens the edit.
        m_pressRow = row;
        m_pressPos = pos;
        update(rowArea(row));
        break;
    case PaneButton::HitMark:
        // The mark toggles the row; an edit open on this row is closed with EndFieldEdit(false).
        m_rows.setRowDisabled(row, !box.has(PaneButton::RF_DISABLED));
        if (row == m_editedRow)
            EndFieldEdit(false);
        update();
        break;
    case PaneButton::HitArrow:
        if (box.has(PaneButton::RF_DISABLED)) {
            EndFieldEdit(true);
            break;
        }
        pressOnArrow(row);
        break;
    case PaneButton::HitButton:
        if (box.has(PaneButton::RF_DISABLED)) {
            EndFieldEdit(true);
            break;
        }
        pressOnButton(row);
        break;
    case PaneButton::HitNone:
        EndFieldEdit(true);
        break;
    }
}

void CViewEdit::pressOnArrow(int row)
{
    PaneButton &box = m_rows.row(row);
    switch (row) {
    case EditorRows::RowTrack:
        EndFieldEdit(true);
        showTrackMenu();
        return;
    case EditorRows::RowTitle:
    case EditorRows::RowArtist:
    case EditorRows::RowAlbum:
    case EditorRows::RowYear: {
        QString text;
        // ShowSuggestionMenu returns false when nothing is chosen; a chosen value goes into the
        // open edit when it is this row's, else to SetFieldValue after enabling the row.
        if (!ShowSuggestionMenu(row, mapToGlobal(QPoint(box.rect.x(), box.bottom())), box.rect.width(), text))
            return;
        if (row == m_editedRow) {
            setEditText(text);
            return;
        }
        if (box.has(PaneButton::RF_DISABLED))
            m_rows.setRowDisabled(row, false);
        SetFieldValue(row, text);
        return;
    }
    case EditorRows::RowRename:
        showCommandMenu(Cmd::RenameDefault, row);
        return;
    case EditorRows::RowMacro:
        showCommandMenu(Cmd::OrganizeMacros, row);
        return;
    default:
        // Other rows toggle their drop-down list, enabling the row first.
        if (box.has(PaneButton::RF_DISABLED))
            m_rows.setRowDisabled(row, false);
        ShowDropList(row, !m_dropListShown);
        return;
    }
}

void CViewEdit::pressOnButton(int row)
{
    // An open edit is ended before any button acts.
    EndFieldEdit(true);
    switch (row) {
    case EditorRows::RowTrack:
        OnFieldCommand(FieldCommandMenu::CmdEnumerate, FieldTrack);
        break;
    case EditorRows::RowUpdate:
        UpdateFiles();
        break;
    case EditorRows::RowMacro:
        showCommandMenu(Cmd::OrganizeMacros, row);
        break;
    default:
        break;
    }
}

void CViewEdit::dragSelectTo(const QPoint &pos)
{
    if (m_editedRow < 0)
        return;
    if (m_activeEdit == m_singleEdit) {
        const int to = m_singleEdit->cursorPositionAt(m_singleEdit->mapFrom(this, pos));
        m_singleEdit->setSelection(m_dragAnchor, to - m_dragAnchor);
    } else {
        QTextCursor cursor = m_multiEdit->textCursor();
        cursor.setPosition(m_dragAnchor);
        cursor.setPosition(
            m_multiEdit->cursorForPosition(m_multiEdit->viewport()->mapFrom(this, pos)).position(),
            QTextCursor::KeepAnchor);
        m_multiEdit->setTextCursor(cursor);
    }
}

void CViewEdit::showCommandMenu(uint32_t buttonId, int row)
{
    // The frame fills these menus (rename presets, macros) when they open.
    QMenu *menu = m_commandMenus.value(buttonId);
    // Each menu is built once through the hook and kept in m_commandMenus by button id; without
    // the hook no menu opens.
    if (!menu && m_hooks.commandMenu) {
        menu = m_hooks.commandMenu(buttonId, this);
        m_commandMenus.insert(buttonId, menu);
    }
    if (!menu)
        return;
    const PaneButton &box = m_rows.row(row);
    const QPoint rightEnd = mapToGlobal(QPoint(box.right(), box.bottom()));
    // The menu's right edge lines up with the row's right end: a row ending at x 300 with a menu
    // 120 wide opens it at x 180.
    menu->exec(QPoint(rightEnd.x() - menu->sizeHint().width(), rightEnd.y()));
}

void CViewEdit::showTrackMenu()
{
    QMenu menu(this);
    const struct {
        uint32_t id;
        const char *text;
    } items[] = {{Cmd::FieldEnumerate, "Enumerate"},
                 {Cmd::FieldPolishTrack, "Polish Track Number"},
                 {Cmd::FieldCustomizeEnumerate, "Customize Enumerate..."}};
    // Each action carries its command id in its data; the chosen id goes to OnFieldCommand for the
    // Track field, and a dismissed menu gives null and does nothing.
    for (const auto &item : items) {
        QAction *action = menu.addAction(QString::fromLatin1(item.text));
        action->setData(item.id);
        if (item.id == Cmd::FieldEnumerate)
            menu.setDefaultAction(action);
    }
    const PaneButton &box = m_rows.row(EditorRows::RowTrack);
    const QPoint rightEnd = mapToGlobal(QPoint(box.right(), box.bottom()));
    QAction *chosen = menu.exec(QPoint(rightEnd.x() - menu.sizeHint().width(), rightEnd.y()));
    if (chosen)
        OnFieldCommand(chosen->data().toUInt(), FieldTrack);
}

// --- keys outside an edit

bool CViewEdit::event(QEvent *event)
{
    // Tab belongs to the rows while one is edited; otherwise it moves to the next pane.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab &&
        m_editedRow >= 0) {
        // Tab would otherwise go to focus navigation before keyPressEvent sees it, so while an
        // edit is open it is delivered here directly.
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    // F1 over the pane asks for the pane's own help page, before the frame's Help Topics.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1 &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier && m_hooks.openHelp) {
        // Accepting the ShortcutOverride makes F1 arrive as a key press in keyPressEvent instead
        // of setting off a shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void CViewEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && m_hooks.openHelp) {
        m_hooks.openHelp();
        return;
    }
    // Outside an edit a key may first open the current row; otherwise edit keys go to
    // handleEditKey and the rest to QWidget.
    if (m_editedRow < 0 && openByKey(event))
        return;
    if (isEditKey(event)) {
        handleEditKey(event);
        return;
    }
    QWidget::keyPressEvent(event);
}

// As in any desktop program: Return or F2 opens the current row, and a typed character opens it
// with that character as the start of a new value.
bool CViewEdit::openByKey(QKeyEvent *key)
{
    if (!m_Selection.HasSelection())
        return false;
    // Shift is not among the held modifiers, so a shifted character still opens the row with that
    // character.
    const bool held = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool opens = !held && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                 key->key() == Qt::Key_F2);
    const bool types = !held && !key->text().isEmpty() && key->text().at(0).isPrint();
    if (!opens && !types)
        return false;
    const int row = currentRow();
    BeginFieldEdit(row);
    // If BeginFieldEdit did not open this row, the key is left to the other handlers.
    if (m_editedRow != row)
        return false;
    // The character replaces the selected start text as if typed there (completion and the
    // list's preview follow it).
    if (types) {
        // A fresh copy of the key is sent to the edit, so the edit takes it as typing.
        QKeyEvent typed(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(m_activeEdit, &typed);
    }
    return true;
}

// The row Return opens: the last one edited while it can still be, else Title.
int CViewEdit::currentRow() const
{
    const int row = m_currentRow;
    // Track counts as a button when several files are selected, so Return then opens Title; the
    // same happens for any row outside 1 to kLastFieldRow, such as m_currentRow 0.
    const bool isButton = row == EditorRows::RowTrack && m_Selection.HasMultiSelection();
    return row >= 1 && row <= EditorRows::kLastFieldRow && !isButton ? row : int(EditorRows::RowTitle);
}
