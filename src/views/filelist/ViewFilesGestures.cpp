// The file list's mouse and keys: which gesture a press starts, selecting rows by sweeping,
// the marker swatch, the cell menu, double clicks and the Clone Tag pick.
#include "ViewFiles.h"

#include "CellEditing.h"
#include "CloneTag.h"
#include "ColumnLayout.h"
#include "FileListHeader.h"
#include "FileListModel.h"
#include "FileListSelection.h"
#include "ListHitGeometry.h"
#include "MarkerChoice.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/StringIds.h"
#include "media/StringTable.h"
#include "settings/CommandIds.h"
#include "views/shared/CellStyle.h"
#include "views/shared/EditorLink.h"
#include "views/shared/FieldCommandMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Packs the Qt modifier flags into the classifier's Keys in the order Shift, Control, Alt; Meta
// and keypad flags are left out.
GestureClassifier::Keys keysOf(Qt::KeyboardModifiers m)
{
    return {bool(m & Qt::ShiftModifier), bool(m & Qt::ControlModifier), bool(m & Qt::AltModifier)};
}

// A square of the marker's colour with its letter, for the marker menu.
QIcon markerIcon(int marker, bool highlighted)
{
    const Misc::ColorRef ref = CellStyle::markerColor(marker);
    // The ColorRef holds red in its low byte, green in the next and blue in the third, so 0x0000FF
    // unpacks to pure red.
    QColor colour(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
    if (highlighted)
        colour = MarkerChoice::highlighted(colour);
    // The pixmap is filled transparent first, so the one-pixel border that adjusted() leaves
    // around the colour stays see-through; the letter is painted over the colour at the left.
    QPixmap pixmap(32, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(pixmap.rect().adjusted(1, 1, -1, -1), colour);
    painter.drawText(pixmap.rect(), Qt::AlignVCenter | Qt::AlignLeft, MarkerChoice::itemText(marker));
    return QIcon(pixmap);
}

} // namespace

// --- hit tests

int CViewFiles::IconHitTest(const QPoint &point, QRect *iconRect) const
{
    // iconRect is cleared first, so a caller sees an empty rectangle on every early return, which
    // all report icon 0.
    const QModelIndex index = indexAt(point);
    if (iconRect)
        *iconRect = QRect();
    if (!index.isValid())
        return 0;
    const CMediaFile *file = m_model->fileAt(index.row());
    if (!file)
        return 0;
    const int attribute = FieldOfColumn(index.column());
    ListHitGeometry::CellIcons icons;
    // Column 0 and any column with no field show the file's state icon, taken from
    // GetIconIndex(0); marker and features cells have geometry of their own, and every other cell
    // uses the icon of its field.
    if (index.column() == 0 || attribute == 0) {
        icons.kind = ListHitGeometry::CellKind::State;
        icons.stateIcon = file->GetIconIndex(0);
    } else if (attribute == FieldMarker) {
        icons.kind = ListHitGeometry::CellKind::Marker;
    } else if (attribute == FieldFeatures) {
        icons.kind = ListHitGeometry::CellKind::Features;
        icons.features = file->GetFeaturesText();
        // A features cell holds several letter icons, so the geometry gets the text and a lookup
        // to find which letter's icon lies under the point.
        icons.featureIcon = [](QChar letter) { return GetFeatureIconIndex(letter); };
    } else {
        icons.attributeIcon = file->GetIconIndex(attribute);
    }
    const ListHitGeometry::IconHit hit = ListHitGeometry::iconAt(visualRect(index), point, icons);
    if (iconRect)
        *iconRect = hit.rect;
    return hit.icon;
}

QChar CViewFiles::FeatureLetterAt(int row, int column, const QPoint &point) const
{
    const CMediaFile *file = m_model->fileAt(row);
    if (!file)
        return QChar();
    return ListHitGeometry::featureLetterAt(visualRect(m_model->index(row, column)), point,
                                            file->GetFeaturesText());
}

bool CViewFiles::isCellEditable(int row, int column) const
{
    // Column 0 is never mapped through FieldOfColumn and counts as attribute 0, so its editability
    // rests on CellEditing::isEditableField(0).
    const int attribute = column > 0 ? FieldOfColumn(column) : 0;
    return CellEditing::isEditableField(attribute) && CellEditing::isAvailable(m_model->fileAt(row));
}

GestureClassifier::Hit CViewFiles::hitAt(const QPoint &point, QRect *iconRect) const
{
    // A point off the rows returns the Hit as default-constructed; otherwise every member the
    // classifier reads is filled in. Selection is tested on column 0 because rows are selected
    // whole.
    GestureClassifier::Hit hit;
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return hit;
    hit.row = index.row();
    hit.column = index.column();
    hit.attribute = index.column() > 0 ? FieldOfColumn(index.column()) : 0;
    hit.icon = IconHitTest(point, iconRect);
    hit.rowSelected = selectionModel()->isSelected(m_model->index(hit.row, 0));
    hit.editable = isCellEditable(hit.row, hit.column);
    return hit;
}

// --- mouse

void CViewFiles::mousePressEvent(QMouseEvent *event)
{
    // Any press first closes an open cell edit, before the text pick or the gesture sees it.
    if (m_cellEdit)
        EndCellEdit(true);
    // A text pick in progress, or one already shown, gets the press first and may consume it.
    if (textPickMouse(event))
        return;
    const QPoint point = event->position().toPoint();
    // The rows are selected whole; the column clicked is the one F2 edits.
    if (const QModelIndex cell = indexAt(point); cell.isValid())
        m_keyColumn = cell.column();
    // While Clone Tag waits for a source, no gesture begins: a left press picks the source and any
    // other button cancels.
    if (m_picking) {
        if (event->button() == Qt::LeftButton)
            pickCloneSource(point);
        else
            endPicking();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // The menu opens from the context-menu event that follows.
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    QToolTip::hideText();
    // The modifiers are kept because DragSelectRows reads them later, possibly from a move or the
    // hold timer, when the event's own modifiers may differ.
    m_pressKeys = event->modifiers();
    const GestureClassifier::Action action = m_gesture.press(hitAt(point), keysOf(event->modifiers()), point);
    if (action == GestureClassifier::Action::PassOn) {
        // The classifier declined the press; Shift-click then extends the selection through
        // m_selection, and m_extending makes the move and release of this press do nothing more.
        if (event->modifiers() & Qt::ShiftModifier) {
            // Shift extends from our own selection mark: Qt's anchor does not follow the clicks
            // this list selects with itself.
            setFocus(Qt::MouseFocusReason);
            m_extending = true;
            if (const int row = rowAt(point.y()); row >= 0)
                m_selection->ExtendTo(row, event->modifiers() & Qt::ControlModifier);
            return;
        }
        QTableView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    runPressAction(action, point);
}

void CViewFiles::runPressAction(GestureClassifier::Action action, const QPoint &point)
{
    using Action = GestureClassifier::Action;
    // Every caller (press, hold timer, move, release) acts on the hit stored at press time, so a
    // drag that starts after the pointer has moved still concerns the pressed row.
    const GestureClassifier::Hit &hit = m_gesture.pressedHit();
    switch (action) {
    case Action::DragSelectRows:
        DragSelectRows(hit.row);
        break;
    case Action::DragPicture:
        DragPictureOut(hit.row);
        break;
    case Action::DragCellText:
        DragCellText(hit.row, hit.column);
        break;
    case Action::DragFiles:
        DragFilesOut(hit.row);
        break;
    case Action::SuggestionMenu:
        suggestionMenu(hit.row, hit.column);
        break;
    case Action::StopPlayerThenClick:
        if (m_hooks.command)
            m_hooks.command(Cmd::Stop);
        // The hold timer is started one millisecond past kHoldToEditMs; onHoldTimer then asks the
        // classifier whether holding still has turned into an edit.
        m_holdTimer.start(GestureClassifier::kHoldToEditMs + 1);
        break;
    case Action::RepairReadOnly:
        // The files become writable (as far as the user may make them so), then the selection
        // is let go so the rows show their new state.
        for (CMediaFile *file : filesOfClick(hit.row))
            if (file->UnsetReadOnly())
                file->UpdateViews();
        SelectOnly(-1);
        break;
    case Action::Unpin:
        for (CMediaFile *file : filesOfClick(hit.row)) {
            file->ClearFlags(CMediaFile::FlagPinned);
            // Every view flag except SkipListRow is passed, so the update reaches the list row as
            // well.
            file->UpdateViews(~uint32_t(CMediaFile::SkipListRow));
        }
        break;
    case Action::MarkerMenu:
        // The row is kept for the release: if the button comes up while the quick-click timer
        // still runs, mouseReleaseEvent shows the quick marker choice for this row.
        m_markerRow = hit.row;
        m_markerTimer.start(GestureClassifier::kMarkerQuickClickMs);
        break;
    case Action::Watch:
        m_holdTimer.start(GestureClassifier::kHoldToEditMs + 1);
        break;
    case Action::EditCell:
        EditCell(hit.row, hit.column, -1, QStringLiteral("\n"));
        break;
    case Action::SelectCellText:
        // A press that lands beside the cell's text, or on an empty cell, falls back to sweeping
        // rows from the pressed row.
        if (!SelectCellText(hit.row, hit.column, m_gesture.pressPoint()))
            DragSelectRows(hit.row);
        break;
    case Action::SelectOnly:
        SelectOnly(hit.row);
        break;
    case Action::WaitDoubleClick: // a double click, if one follows, comes as its own event
    case Action::PassOn:
    case Action::None:
        break;
    }
    // The press point is read from the classifier instead, where it was stored at press time.
    Q_UNUSED(point);
}

void CViewFiles::onHoldTimer()
{
    // Only an EditCell answer runs; otherwise, while the classifier is still watching, the hold is
    // polled again every 50 ms.
    const GestureClassifier::Action action = m_gesture.tick();
    if (action == GestureClassifier::Action::EditCell)
        runPressAction(action, m_gesture.pressPoint());
    else if (m_gesture.isWatching())
        m_holdTimer.start(50);
}

void CViewFiles::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (textPickMouse(event))
        return;
    // Once a sweep runs, every move extends it; after a Shift-click extension, moves are swallowed
    // until release.
    if (m_sweep) {
        sweepTo(point);
        return;
    }
    if (m_extending)
        return;
    if (m_gesture.isWatching() && (event->buttons() & Qt::LeftButton)) {
        const GestureClassifier::Action action = m_gesture.move(point, keysOf(event->modifiers()));
        // A move can turn the watched press into a drag or a sweep; the hold timer stops so the
        // same press cannot also become an edit.
        if (action != GestureClassifier::Action::None) {
            m_holdTimer.stop();
            runPressAction(action, point);
            // If the action started a sweep, it is carried straight to the current point, so the
            // rows crossed since the press are selected at once.
            if (m_sweep)
                sweepTo(point);
        }
        return;
    }
    if (event->buttons() == Qt::NoButton)
        hover(point, event->modifiers());
    else
        QTableView::mouseMoveEvent(event);
}

void CViewFiles::mouseReleaseEvent(QMouseEvent *event)
{
    if (textPickMouse(event))
        return;
    // Release ends whatever the press began, in the order: Shift extension, sweep (with
    // auto-scroll turned off), quick marker click, then the watched gesture. Anything else goes to
    // the table.
    if (event->button() == Qt::LeftButton) {
        if (m_extending) {
            m_extending = false;
            return;
        }
        if (m_sweep) {
            m_sweep.reset();
            AutoScroll(0);
            return;
        }
        if (m_markerTimer.isActive()) {
            m_markerTimer.stop();
            ShowMarkerMenu(m_markerRow, false);
            return;
        }
        if (m_gesture.isWatching()) {
            m_holdTimer.stop();
            runPressAction(m_gesture.release(), event->position().toPoint());
            return;
        }
    }
    QTableView::mouseReleaseEvent(event);
}

void CViewFiles::hover(const QPoint &point, Qt::KeyboardModifiers keys)
{
    QRect iconRect;
    const GestureClassifier::Hit hit = hitAt(point, &iconRect);
    QString tip;
    // A tooltip appears only over an icon that has text; passing the icon's rectangle makes Qt
    // hide the tip once the pointer leaves it.
    if (hit.icon != 0)
        if (const CMediaFile *file = m_model->fileAt(hit.row))
            file->GetIconText(hit.icon, hit.attribute, tip);
    if (!tip.isEmpty())
        QToolTip::showText(viewport()->mapToGlobal(iconRect.bottomRight()), tip, viewport(), iconRect);
    else
        QToolTip::hideText();
    switch (GestureClassifier::cursor(hit, keysOf(keys))) {
    case GestureClassifier::Cursor::Hand:
        viewport()->setCursor(Qt::PointingHandCursor);
        break;
    case GestureClassifier::Cursor::Drag:
        viewport()->setCursor(Qt::OpenHandCursor);
        break;
    case GestureClassifier::Cursor::Arrow:
        viewport()->unsetCursor();
        break;
    }
    // An open cell edit or a picked part of a cell keeps its own text while the mouse moves.
    if (!m_cellEdit && !m_pick.shown)
        emit statusText(Strings::text(GestureClassifier::statusTextId(hit)));
}

// --- selecting by sweeping

bool CViewFiles::DragSelectRows(int row)
{
    setFocus(Qt::MouseFocusReason);
    // With Ctrl on a row, that row is toggled and the sweep applies the same state to the rows it
    // crosses, so starting on a selected row deselects. Shift or Alt keeps the current selection,
    // and a plain press selects only this row.
    const Qt::KeyboardModifiers keys = m_pressKeys;
    bool apply = true;
    if (row >= 0 && (keys & Qt::ControlModifier)) {
        const bool was = selectionModel()->isSelected(m_model->index(row, 0));
        m_deselectDrag = was;
        apply = !was;
        setRowsSelected({{row, apply}});
        m_selection->setMark(row);
    } else if (!(keys & (Qt::ShiftModifier | Qt::AltModifier))) {
        SelectOnly(row);
    }
    // The sweep remembers its start row and whether it selects or deselects; row may be -1, in
    // which case no current index is set. AutoScroll(1) stays on until the release calls
    // AutoScroll(0).
    m_sweep.emplace(row, apply);
    if (row >= 0)
        selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
    AutoScroll(1);
    // No grab of our own: the press already holds the pointer for the viewport until the button
    // is released, and a grab on the view itself never saw that release.
    return true;
}

void CViewFiles::sweepTo(const QPoint &point)
{
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    // rowAt gives -1 below the last row, so the last row's bottom and height are passed along for
    // currentRow to work out a row even there; moveTo returns only the rows whose state changes.
    const QRect last = visualRect(m_model->index(count - 1, 0));
    const int row =
        DragSelectSweep::currentRow(rowAt(point.y()), point.y(), count, last.bottom(), last.height());
    setRowsSelected(m_sweep->moveTo(row));
}

void CViewFiles::setRowsSelected(const std::vector<std::pair<int, bool>> &changes)
{
    // Each change covers the whole row, from column 0 to the last column; max keeps the range
    // valid when there are no columns. Deselecting before selecting means a row listed in both
    // ends up selected.
    const int lastColumn = std::max(0, m_model->columnCount() - 1);
    QItemSelection on;
    QItemSelection off;
    for (const auto &[row, selected] : changes)
        (selected ? on : off).select(m_model->index(row, 0), m_model->index(row, lastColumn));
    if (!off.isEmpty())
        selectionModel()->select(off, QItemSelectionModel::Deselect);
    if (!on.isEmpty())
        selectionModel()->select(on, QItemSelectionModel::Select);
}

std::vector<CMediaFile *> CViewFiles::filesOfClick(int row) const
{
    // A click on a selected row acts on the whole selection, one on an unselected row only on its
    // file, and a row with no file yields an empty list.
    if (selectionModel()->isSelected(m_model->index(row, 0)))
        return selectedFiles();
    if (CMediaFile *file = m_model->fileAt(row))
        return {file};
    return {};
}

// --- icons with actions

void CViewFiles::suggestionMenu(int row, int column)
{
    EditorLink *editor = EditorLink::instance();
    CMediaFile *file = m_model->fileAt(row);
    if (!editor || !file)
        return;
    // The menu opens under the cell and as wide as it; the field changes only when
    // showSuggestionMenu returns true.
    const QRect cell = visualRect(m_model->index(row, column));
    QString value;
    const int attribute = FieldOfColumn(column);
    if (editor->showSuggestionMenu(attribute, viewport()->mapToGlobal(cell.bottomLeft()), cell.width(), value,
                                   file))
        file->EditField(attribute, value);
}

bool CViewFiles::ShowMarkerMenu(int row, bool held)
{
    CMediaFile *file = m_model->fileAt(row);
    if (!file)
        return false;
    int marker = 0;
    // A quick click derives the next marker from the current one. A held press shows a menu: a
    // blank item with data -1, then markers 1 to 10 with their swatches, and menuChoice turns the
    // chosen data into the marker.
    if (!held) {
        marker = MarkerChoice::quickClick(file->GetMarker());
    } else {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("MarkerMenu"));
        menu.addAction(QStringLiteral(" "))->setData(-1);
        for (int k = 1; k <= 10; ++k) {
            QAction *item = menu.addAction(markerIcon(k, false), MarkerChoice::itemText(k));
            item->setData(k);
        }
        const QRect cell = visualRect(m_model->index(row, ColumnOfField(FieldMarker)));
        const QAction *chosen = menu.exec(viewport()->mapToGlobal(cell.bottomLeft()));
        // Dismissing the menu changes no file and returns false.
        if (!chosen)
            return false;
        marker = MarkerChoice::menuChoice(chosen->data().toInt());
    }
    // The marker goes to every file of the click, so a selected row spreads it over the whole
    // selection.
    for (CMediaFile *target : filesOfClick(row)) {
        target->SetMarker(uint8_t(marker));
        target->UpdateViews();
    }
    return true;
}

// --- the cell menu

QMenu *CViewFiles::buildCellMenu(int row, int column)
{
    CMediaFile *file = m_model->fileAt(row);
    if (!file || column < 0)
        return nullptr;
    // Right-clicking a selected row keeps the selection and only moves the current row; any other
    // row becomes the only one selected. The caller owns the returned menu, which is null for a
    // missing file, a negative column or an empty selection.
    if (selectionModel()->isSelected(m_model->index(row, 0)))
        selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
    else
        SelectOnly(row);
    if (selectedFiles().empty())
        return nullptr;
    const int attribute = column > 0 ? FieldOfColumn(column) : 0;
    m_sortAttribute = attribute;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("CellMenu"));
    if (attribute != 0) {
        if (EditorLink *editor = EditorLink::instance()) {
            // The field's submenu items carry ids with kIdBase added; its Edit command becomes the
            // default item.
            QMenu *fieldMenu =
                menu->addMenu(QStringLiteral("Column ") + QString::fromUtf8(g_Fields[attribute].Name) +
                              QStringLiteral(" Menu"));
            fieldMenu->setObjectName(QStringLiteral("ColumnMenu"));
            editor->appendFieldCommands(fieldMenu, attribute, FieldCommandMenu::kIdBase,
                                        file->GetField(attribute));
            for (QAction *item : fieldMenu->actions())
                if (item->data().toUInt() == (FieldCommandMenu::CmdEdit | FieldCommandMenu::kIdBase))
                    fieldMenu->setDefaultAction(item);
            menu->addSeparator();
        }
    }
    // addActions adds the hook menu's QAction objects themselves, not copies, so choosing one runs
    // its own handler.
    if (QMenu *context = m_hooks.contextMenu ? m_hooks.contextMenu() : nullptr)
        menu->addActions(context->actions());
    // On column 0, or on a field that cannot be written, Play becomes the default item.
    if (attribute == 0 || !g_Fields[attribute].IsWritable)
        for (QAction *item : menu->actions())
            if (m_hooks.commandAction && item == m_hooks.commandAction(Cmd::Play))
                menu->setDefaultAction(item);
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    // When the clipboard holds an image, Paste goes in as the second item; with one item or none,
    // insertAction with null appends it.
    if (clipboard && clipboard->hasImage() && m_hooks.commandAction)
        if (QAction *paste = m_hooks.commandAction(Cmd::EditPaste)) {
            const QList<QAction *> items = menu->actions();
            menu->insertAction(items.size() > 1 ? items.at(1) : nullptr, paste);
        }
    return menu;
}

bool CViewFiles::ShowCellMenu(const QPoint &point)
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return false;
    std::unique_ptr<QMenu> menu(buildCellMenu(index.row(), index.column()));
    if (!menu)
        return false;
    const int attribute = index.column() > 0 ? FieldOfColumn(index.column()) : 0;
    // buildCellMenu returned a menu, so a file exists on this row; its text is read before the
    // menu runs.
    const QString text = m_model->fileAt(index.row())->GetField(attribute);
    const QAction *chosen = menu->exec(viewport()->mapToGlobal(point));
    // The frame's own actions ran when triggered; the attribute's items carry their id.
    const uint32_t id = chosen ? chosen->data().toUInt() : 0;
    // Only ids carrying the kIdBase bit come from the field submenu; the bit is stripped to get
    // the command, so kIdBase | CmdEdit runs CmdEdit. Everything else, including a dismissed
    // menu's 0, is left alone.
    if (id & FieldCommandMenu::kIdBase)
        if (EditorLink *editor = EditorLink::instance())
            editor->runFieldCommand(id & ~FieldCommandMenu::kIdBase, attribute, text);
    return true;
}

void CViewFiles::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click while Clone Tag waits for a source cancels the pick instead of opening a menu.
    if (m_picking) {
        endPicking();
        return;
    }
    // A right click reaches the list through its viewport, in the viewport's coordinates; the
    // menu key comes to the list itself.
    const QPoint point = event->reason() == QContextMenuEvent::Keyboard ? viewport()->mapFrom(this, event->pos())
                                                                         : event->pos();
    if (m_pick.shown) {
        textPickMenu(point);
        event->accept();
        return;
    }
    // Ignoring the event lets Qt pass it on to the parent when the point has no menu.
    if (ShowCellMenu(point))
        event->accept();
    else
        event->ignore();
}

// --- double clicks and keys

void CViewFiles::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The hold timer is stopped so the first press of the pair cannot still turn into an edit.
    if (event->button() != Qt::LeftButton || m_picking)
        return;
    m_holdTimer.stop();
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (index.isValid())
        OnDoubleClick(index.row(), index.column(), point, event->modifiers());
}

void CViewFiles::OnDoubleClick(int row, int column, const QPoint &point, Qt::KeyboardModifiers keys)
{
    CMediaFile *file = m_model->fileAt(row);
    if (!file)
        return;
    // Only row, column and attribute are set; a features cell also gets the letter under the
    // pointer.
    GestureClassifier::Hit hit;
    hit.row = row;
    hit.column = column;
    hit.attribute = column > 0 ? FieldOfColumn(column) : 0;
    const QChar letter = hit.attribute == FieldFeatures ? FeatureLetterAt(row, column, point) : QChar();
    switch (GestureClassifier::doubleClick(hit, keysOf(keys), letter)) {
    case GestureClassifier::DoubleAction::SelectSameValue: {
        // The value to match is the letter on a features cell (empty when none lies under the
        // point), the state icon index written as a number on column 0, and the field text
        // otherwise.
        QString value;
        if (hit.attribute == FieldFeatures)
            value = letter.isNull() ? QString() : QString(letter);
        else if (hit.attribute == 0)
            value = QString::number(file->GetIconIndex(0));
        else
            value = file->GetField(hit.attribute);
        const int mode = GestureClassifier::selectSameMode(deselectDrag(), !selectedFiles().empty());
        SelectSameValue(hit.attribute, value, mode);
        break;
    }
    case GestureClassifier::DoubleAction::ShowLyrics:
        if (m_hooks.showInfoPage)
            m_hooks.showInfoPage(3);
        break;
    case GestureClassifier::DoubleAction::ShowPicture:
        if (m_hooks.showInfoPage)
            m_hooks.showInfoPage(4);
        break;
    case GestureClassifier::DoubleAction::EditField:
        if (EditorLink *editor = EditorLink::instance())
            editor->runFieldCommand(FieldCommandMenu::CmdEdit, hit.attribute, std::nullopt);
        break;
    case GestureClassifier::DoubleAction::Play:
        if (m_hooks.playSelection)
            m_hooks.playSelection();
        viewport()->update();
        break;
    case GestureClassifier::DoubleAction::None:
        break;
    }
}

void CViewFiles::keyPressEvent(QKeyEvent *event)
{
    // Keys are tried in order: shown text pick, Escape while picking, Delete, F2, Shift extension,
    // Home or End, and last the table's own handling.
    if (textPickKey(event))
        return;
    if (m_picking && event->key() == Qt::Key_Escape) {
        endPicking();
        return;
    }
    // Delete deletes the files (to the trash, after asking), as the menu's Delete does.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        if (m_hooks.command)
            m_hooks.command(Cmd::Delete);
        return;
    }
    // F2 edits the current cell, as holding the button on it does.
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        editCurrentCell();
        return;
    }
    if (extendByKey(event))
        return;
    if (selectByHomeOrEnd(event))
        return;
    // A plain move, one without Shift or Ctrl, that changes the current row also makes that row
    // the mark.
    const QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    // A plain move makes the row it reaches the mark that Shift extends from.
    if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && currentIndex() != before &&
        currentIndex().isValid())
        m_selection->setMark(currentIndex().row());
}

QModelIndex CViewFiles::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The table's own Home and End move along the row, to its first or last cell.
    if ((action == MoveHome || action == MoveEnd) && m_model->rowCount() > 0) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return m_model->index(action == MoveHome ? 0 : m_model->rowCount() - 1, column);
    }
    return QTableView::moveCursor(action, modifiers);
}

void CViewFiles::focusInEvent(QFocusEvent *event)
{
    // The table makes the first row current when it takes the focus with none, unselected, so
    // that Down would select the second file. Until a row is current, a key reaches the first.
    const bool hadCurrent = currentIndex().isValid();
    // The first row is made current without a selection only when no row was current and nothing
    // is selected.
    QTableView::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid() && !selectionModel()->hasSelection())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

// Home and End select the first or last file, Ctrl+Home and Ctrl+End too (the table's own would
// only move the current row with Ctrl), and also when that row is current already but no longer
// selected, which the table leaves as it is.
bool CViewFiles::selectByHomeOrEnd(QKeyEvent *event)
{
    // Only Ctrl and the keypad flag may accompany the key, so Shift+Home is left to extendByKey.
    // Ctrl reaches moveCursor, whose Home and End ignore it. An empty list still consumes the key.
    if ((event->key() != Qt::Key_Home && event->key() != Qt::Key_End) ||
        (event->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier)) != Qt::NoModifier)
        return false;
    const QModelIndex next =
        moveCursor(event->key() == Qt::Key_Home ? MoveHome : MoveEnd, event->modifiers());
    if (!next.isValid())
        return true;
    m_selection->SelectOnly(next.row());
    selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
    scrollTo(next);
    return true;
}

bool CViewFiles::extendByKey(QKeyEvent *event)
{
    // Only Shift with Up, Down, Page Up, Page Down, Home or End extends; other Shift keys fall
    // through.
    if (!(event->modifiers() & Qt::ShiftModifier))
        return false;
    CursorAction move;
    switch (event->key()) {
    case Qt::Key_Up:
        move = MoveUp;
        break;
    case Qt::Key_Down:
        move = MoveDown;
        break;
    case Qt::Key_PageUp:
        move = MovePageUp;
        break;
    case Qt::Key_PageDown:
        move = MovePageDown;
        break;
    case Qt::Key_Home:
        move = MoveHome;
        break;
    case Qt::Key_End:
        move = MoveEnd;
        break;
    default:
        return false;
    }
    // With no mark yet, the current row becomes the anchor. Shift is stripped before moving, and
    // Ctrl is passed to ExtendTo.
    if (m_selection->mark() < 0 && currentIndex().isValid())
        m_selection->setMark(currentIndex().row());
    const QModelIndex next = moveCursor(move, event->modifiers() & ~Qt::ShiftModifier);
    if (!next.isValid())
        return true;
    m_selection->ExtendTo(next.row(), event->modifiers() & Qt::ControlModifier);
    scrollTo(next);
    return true;
}

// --- Clone Tag

bool CViewFiles::CloneTag()
{
    // Picking needs rows and a selection. Once it starts, the next left press takes the source,
    // while another button, Escape or the context menu ends picking.
    if (m_model->rowCount() == 0 || selectedFiles().empty())
        return false;
    m_picking = true;
    setFocus(Qt::OtherFocusReason);
    viewport()->setCursor(Qt::CrossCursor);
    AutoScroll(1);
    emit statusText(Strings::text(StringId::CloneTagHelp));
    return true;
}

void CViewFiles::endPicking()
{
    m_picking = false;
    AutoScroll(0);
    viewport()->unsetCursor();
    emit statusText(QString());
}

int CViewFiles::cloneModeMenu(const QPoint &global)
{
    QMenu menu(this);
    const QStringList texts = CloneTag::modeTexts();
    for (int i = 0; i < texts.size(); ++i)
        menu.addAction(texts.at(i))->setData(i + 1);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Cancel"))->setData(0);
    const QAction *chosen = menu.exec(global);
    // Items return 1 to n in the order of modeTexts; Cancel and a dismissed menu both give 0.
    return chosen ? chosen->data().toInt() : 0;
}

void CViewFiles::pickCloneSource(const QPoint &point)
{
    // Picking ends first, so a press off the rows just leaves picking. The mode comes from the
    // hook, and the source is pinned while the selection, in editor order, is cloned from it.
    endPicking();
    CMediaFile *source = m_model->fileAt(rowAt(point.y()));
    if (!source)
        return;
    const int item = m_hooks.chooseCloneMode(viewport()->mapToGlobal(point));
    source->Pin();
    CloneTag::apply(source, editorOrder(selectedFiles()), item);
    source->Unpin();
}
