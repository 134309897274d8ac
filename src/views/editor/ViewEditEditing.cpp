// The in-place editing of the tag editor's rows: opening and closing an edit, the keys and
// tool-bar buttons while it is open, the Genre list with its completion, and the suggestion
// menu.

#include "ViewEdit.h"

#include "views/shared/BehindProgress.h"
#include "views/shared/EditorFieldMenu.h"
#include "EditorGenres.h"
#include "EditorSuggestions.h"
#include "views/shared/ListLink.h"
#include "views/shared/WaitCursor.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/OperationServices.h"
#include "media/StringTable.h"
#include "uikit/ButtonBitmap.h"
#include "uikit/DlgToolBar.h"
#include "uikit/MenuFixedWidth.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStringListModel>

#include <algorithm>

namespace {

constexpr int kToolImage = 10; // the edit tool bar's images are 10 x 10 pixels

// The six images of the edit tool bar, one column each: expression editor, apply, apply and
// next, apply and previous, cancel, insert attribute.
QImage editToolStrip()
{
    // The six 10 x 10 images sit side by side, image n covering x from 10n to 10n + 9. The cross,
    // for example, spans x 41 to 48.
    QImage strip(6 * kToolImage, kToolImage, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    // Without antialiasing, the 1-pixel strokes stay sharp at this size.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(12, 45, 133), 1));
    p.setBrush(QColor(12, 45, 133));
    // 0: an expression being written: a page with lines.
    p.setBrush(Qt::NoBrush);
    p.drawRect(1, 0, 7, 9);
    p.drawLine(3, 3, 6, 3);
    p.drawLine(3, 5, 6, 5);
    p.drawLine(3, 7, 5, 7);
    // 1: a tick.
    const QPoint tick[3] = {QPoint(11, 5), QPoint(13, 8), QPoint(18, 1)};
    p.drawPolyline(tick, 3);
    // A second stroke thickens the short arm of the tick.
    p.drawLine(12, 5, 13, 7);
    p.setBrush(QColor(12, 45, 133));
    // 2 and 3: down and up.
    const QPoint down[3] = {QPoint(21, 3), QPoint(28, 3), QPoint(24, 7)};
    p.drawPolygon(down, 3);
    const QPoint up[3] = {QPoint(31, 7), QPoint(38, 7), QPoint(34, 3)};
    p.drawPolygon(up, 3);
    // 4: a cross.
    p.drawLine(41, 1, 48, 8);
    p.drawLine(41, 8, 48, 1);
    p.drawLine(42, 1, 48, 7);
    p.drawLine(41, 7, 47, 1);
    // 5: angle brackets.
    p.setBrush(Qt::NoBrush);
    const QPoint left[3] = {QPoint(54, 1), QPoint(51, 5), QPoint(54, 8)};
    p.drawPolyline(left, 3);
    const QPoint right[3] = {QPoint(55, 1), QPoint(58, 5), QPoint(55, 8)};
    p.drawPolyline(right, 3);
    return strip;
}

// Doubles each ampersand so that QMenu shows it as text and not as a mnemonic: "R&B" becomes
// "R&&B".
QString editingMenuText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Only these rows get the tool bar beside their edit.
bool hasToolBar(int row)
{
    return row == EditorRows::RowTitle || row == EditorRows::RowArtist || row == EditorRows::RowAlbum ||
           row == EditorRows::RowComment || row == EditorRows::RowRename;
}

} // namespace

// Each button's id reaches onCommand through the command signal; its image is a column index into
// the strip.
void CViewEdit::createToolBar()
{
    m_toolBar = new MiscMFC::CDlgToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("EditToolBar"));
    m_toolBar->setBackground(QColor(124, 148, 175));
    const QImage strip = editToolStrip();
    const struct {
        unsigned id;
        const char *tip;
        int image;
    } buttons[] = {
        {5007, "Continue edit in Expression Editor (Ctrl+E)", 0},
        {5012, "Insert Attribute in Expression (Ctrl+Space)", 5},
        {5008, "Apply (Enter or Click Away)", 1},
        {5009, "Apply and edit next (Down Arrow)", 2},
        {5010, "Apply and edit previous (Up Arrow)", 3},
        {5011, "Cancel edit (Esc)", 4},
    };
    for (const auto &b : buttons) {
        MiscMFC::CButtonBitmap *button =
            m_toolBar->AddButton(b.id, QString::fromLatin1(b.tip), b.image, strip, kToolImage, kToolImage);
        // The edit keeps the focus: a click on a button must not end the edit first.
        button->setFocusPolicy(Qt::NoFocus);
    }
    // The tool bar rests at the origin; BeginFieldEdit moves it beside a row that has it, and
    // EndFieldEdit moves it back.
    m_toolBar->MoveTo(0, 0);
    connect(m_toolBar, &MiscMFC::CDlgToolBar::command, this, &CViewEdit::onCommand);
}

QString CViewEdit::editText() const
{
    // Reads whichever edit is open: the plain-text box for Comment, the line edit for every other
    // row.
    return m_activeEdit == m_multiEdit ? m_multiEdit->toPlainText() : m_singleEdit->text();
}

// The whole text ends up selected, so anything typed replaces it.
void CViewEdit::setEditText(const QString &text)
{
    if (m_activeEdit == m_multiEdit) {
        // As with the line edit, only typing (not a text set here) reaches the change preview.
        const QSignalBlocker quiet(m_multiEdit);
        m_multiEdit->setPlainText(text);
        m_multiEdit->selectAll();
    } else {
        m_singleEdit->setText(text);
        m_singleEdit->selectAll();
    }
    m_activeEdit->setFocus(Qt::OtherFocusReason);
}

// True when nothing is selected and the caret is at position 0. tabToNextRow uses this to tell an
// edit that was left untouched.
bool CViewEdit::editSelectionEmptyAtStart() const
{
    if (m_activeEdit == m_multiEdit) {
        const QTextCursor cursor = m_multiEdit->textCursor();
        return !cursor.hasSelection() && cursor.position() == 0;
    }
    return !m_singleEdit->hasSelectedText() && m_singleEdit->cursorPosition() == 0;
}

// Does nothing with no selection, for the row already being edited, outside rows 1 to
// kLastFieldRow, or while readAside is reading files.
void CViewEdit::BeginFieldEdit(int row)
{
    if (!m_Selection.HasSelection() || row == m_editedRow || row < 1 || row > EditorRows::kLastFieldRow ||
        m_readingAside)
        return;
    if (row == EditorRows::RowTrack && m_Selection.HasMultiSelection())
        return; // the row is the Enum button
    // An edit open on another row is applied before this one opens.
    if (m_editedRow >= 0)
        EndFieldEdit(true);

    PaneButton &box = m_rows.row(row);
    if (row == EditorRows::RowComment) {
        m_singleEdit->hide();
        m_activeEdit = m_multiEdit;
    } else {
        m_multiEdit->hide();
        // Bit 0 of the row's format centres the text.
        m_singleEdit->setAlignment((box.format() & 0x1) ? Qt::AlignCenter
                                                        : (Qt::AlignLeft | Qt::AlignVCenter));
        m_activeEdit = m_singleEdit;
    }
    m_editedRow = row;
    m_currentRow = row;
    // The edit's right edge sits 7 pixels inside the row, and 15 more when the row has an arrow: a
    // row ending at x 300 with an arrow gives 278.
    const int right = box.right() - 7 - (box.has(PaneButton::RF_ARROW) ? 15 : 0);
    m_activeEdit->setGeometry(paneBox(box.rect.x() + 7, box.rect.y() + 3, right, box.bottom() - 2));
    if (hasToolBar(row)) {
        m_toolBar->ShowButton(5007, true);
        m_toolBar->MoveTo(box.right() - 13, box.rect.y());
    } else {
        m_toolBar->MoveTo(0, 0);
    }
    m_rows.setRowDisabled(row, false);
    m_rows.setRowActive(row, true);
    if (PaneHotRow::get() == &box)
        PaneHotRow::set(nullptr, this);
    showPrompt(Strings::text(row == EditorRows::RowRename ? kStatusRenameHelp : kStatusEditHelp));

    // Kept so that EndFieldEdit can tell whether the text changed.
    m_startText = GetRowText(row);
    // Clicking the pane while an edit is open must not take the focus from the edit.
    setFocusPolicy(Qt::NoFocus);
    m_activeEdit->show();
    setEditText(m_startText);
    // A selection from the end back to 0 selects everything with the caret at the start: for
    // "Abbey Road", from 10 back to 0.
    if (m_activeEdit == m_singleEdit) // everything selected, the start in view
        m_singleEdit->setSelection(int(m_startText.size()), -int(m_startText.size()));
    // The file list shows in its cells what the typed text would make of each selected file.
    if (OperationServices::ChangePreview *preview = OperationServices::changePreview())
        preview->beginEditPreview(row, 1);
    update();
}

// Returns at once when no edit is open, so callers may call it without checking.
void CViewEdit::EndFieldEdit(bool apply)
{
    if (m_editedRow < 0)
        return;
    const int row = m_editedRow;
    showPrompt(QString());
    m_toolBar->MoveTo(0, 0);
    m_rows.setRowActive(row, false);
    // m_editedRow is cleared before anything that can move the focus, so a FocusOut that re-enters
    // this method returns at the first check.
    m_editedRow = -1;
    if (OperationServices::ChangePreview *preview = OperationServices::changePreview())
        preview->stop();
    if (m_Selection.HasSelection()) {
        m_dropList->hide();
        m_dropListShown = false;
    }
    // The text is read while the edit still holds it, before it is hidden.
    const QString text = editText();
    // The edit closes before anything is committed, so that a question the commit asks does not
    // end the edit a second time through the focus it takes.
    setFocusPolicy(Qt::StrongFocus);
    if (m_activeEdit->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_activeEdit->hide();

    const std::vector<CMediaFile *> files = m_Selection.files();
    // Rows above 11 always count as suggestions; other rows ask the first selected file's row
    // state.
    bool suggestion = row > 11;
    if (!suggestion && !files.empty())
        suggestion = (files.front()->GetRowState(row) & CMediaFile::StateSuggested) != 0;
    EditorCommit::EndOfEdit end;
    end.apply = apply;
    end.selectedFiles = int(files.size());
    end.rowDisabled = m_rows.IsRowDisabled(row);
    end.textChanged = text != m_startText;
    end.suggestion = suggestion;
    if (EditorCommit::shouldCommit(end)) {
        if (row == EditorRows::RowRename) {
            // Rename goes through RenameSelection, and the expression enters the recent list
            // unless isRenameNoOp says it does nothing.
            RenameSelection(text);
            if (!EditorCommit::isRenameNoOp(text))
                EditorCommit::AddToRecentList(*m_recentExpressions, text);
        } else {
            WaitCursor wait;
            // Values not in memory are read through readAside, behind its progress dialog.
            EditorCommit::commitField(files, row, text, *m_recentExpressions,
                                      [this](const auto &work) { return readAside(work); });
            showAppliedText(row, text);
        }
    }
    update();
}

// Applies the expression to every selected file; the result is the applied expression's constant
// flag.
bool CViewEdit::SetFieldValue(int attribute, const QString &text)
{
    WaitCursor wait;
    const EditorCommit::Applied applied = EditorCommit::applyExpression(
        m_Selection.files(), attribute, text, [this](const auto &work) { return readAside(work); });
    showAppliedText(attribute, text);
    return applied.constant;
}

// While the work runs, m_readingAside keeps BeginFieldEdit from opening an edit. Returns false
// when a stop was requested during the work.
bool CViewEdit::readAside(const std::function<void(std::stop_token)> &work)
{
    // A value not in memory is read from the file, which waits for its lock while a save holds
    // it, and for its disk.
    bool stopped = false;
    m_readingAside = true;
    BehindProgress::run(this, QStringLiteral("Reading the files..."), 0,
                        [&](std::stop_token stop, const std::function<void(int)> &) {
                            work(stop);
                            // Read after work returns, so a stop requested at any point during the
                            // work counts.
                            stopped = stop.stop_requested();
                        });
    m_readingAside = false;
    return !stopped;
}

// When the files' results differ, the typed text is displayed instead of what GetRowText gives.
void CViewEdit::showAppliedText(int attribute, const QString &text)
{
    bool differs = false;
    const QString shown = m_rows.GetRowText(m_Selection.files(), attribute, &differs);
    // While the results differ, the typed expression stays in view rather than the keyword.
    m_rows.setDisplayText(attribute, differs ? text : shown);
    // Rows 1 to kLastFieldRow only need a repaint of this pane; any other attribute refreshes the
    // info pane.
    if (attribute >= 1 && attribute <= EditorRows::kLastFieldRow)
        update();
    else
        RefreshInfoPane(false, 0);
}

void CViewEdit::EditInExpressionEditor()
{
    if (m_editedRow < 0)
        return;
    const int row = m_editedRow;
    // The text is taken before EndFieldEdit(false) discards the edit, and it is applied only when
    // openExpressionEditor returns true.
    QString text = editText();
    EndFieldEdit(false);
    if (!openExpressionEditor(row, text, 0))
        return;
    if (row == EditorRows::RowRename)
        RenameSelection(text);
    else
        SetFieldValue(row, text);
}

// Every command is ignored unless an edit is open.
void CViewEdit::onCommand(unsigned id)
{
    if (m_editedRow < 0)
        return;
    switch (id) {
    case 5007:
        EditInExpressionEditor();
        break;
    case 5008:
        EndFieldEdit(true);
        break;
    case 5009:
        // Apply and next, and apply and previous, move the file list's selection down or up and
        // reopen the same row there.
        moveListSelection(Qt::Key_Down);
        break;
    case 5010:
        moveListSelection(Qt::Key_Up);
        break;
    case 5011:
        EndFieldEdit(false);
        break;
    case 5012:
        insertAttribute();
        break;
    default:
        break;
    }
}

void CViewEdit::insertAttribute()
{
    if (m_editedRow < 0)
        return;
    QMenu menu(this);
    EditorFieldMenu::BuildFieldMenu(&menu, m_editedRow, false, false);
    // The menu opens 15 pixels below the bottom of the caret.
    QRect caret = m_activeEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint at = m_activeEdit->mapToGlobal(QPoint(caret.left(), caret.bottom() + 15));
    const QAction *chosen = menu.exec(at);
    // The edit may have closed while the menu was open, so m_editedRow is checked again.
    if (!chosen || m_editedRow < 0)
        return;
    const char *keyword = GetFieldKeyword(chosen->data().toInt());
    // A chosen entry without a keyword inserts nothing.
    if (!keyword)
        return;
    // The keyword is inserted wrapped in angle brackets, e.g. <keyword>.
    const QString text = QLatin1Char('<') + QString::fromLatin1(keyword) + QLatin1Char('>');
    if (m_activeEdit == m_multiEdit)
        m_multiEdit->insertPlainText(text);
    else
        m_singleEdit->insert(text);
    m_activeEdit->setFocus(Qt::OtherFocusReason);
}

// --- keys

bool CViewEdit::isEditKey(const QKeyEvent *key)
{
    // Only Ctrl, Alt and Shift are compared, so other modifiers such as the keypad flag do not
    // matter.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    case Qt::Key_Space:
    case Qt::Key_E:
        // Space and E count only with Ctrl alone: Ctrl+Shift+E is not an edit key.
        return mods == Qt::ControlModifier;
    default:
        return false;
    }
}

// Called only for keys that isEditKey accepts, so the Space and E cases are reached only with
// Ctrl.
bool CViewEdit::handleEditKey(QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Tab:
        tabToNextRow();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Also in the Comment box, which therefore takes no typed line breaks.
        EndFieldEdit(true);
        return true;
    case Qt::Key_Escape:
        EndFieldEdit(false);
        return true;
    case Qt::Key_Space:
        onCommand(5012);
        return true;
    case Qt::Key_E:
        EditInExpressionEditor();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // While the drop-down list is shown, Up and Down walk through its items; otherwise they
        // apply the edit and move the file list's selection.
        if (m_dropListShown && m_editedRow >= 0)
            moveInDropList(key->key() == Qt::Key_Up ? -1 : 1);
        else
            moveListSelection(key->key());
        return true;
    default:
        return false;
    }
}

bool CViewEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_singleEdit && watched != m_multiEdit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The keys of an open edit never reach the window's accelerators (Delete would delete
        // files, Ctrl+C would copy them).
        auto *key = static_cast<QKeyEvent *>(event);
        const bool editing = key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace ||
                             key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste) ||
                             key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo);
        // Accepting the shortcut override makes Qt deliver the key to the edit as a key press
        // instead of firing an accelerator.
        if (editing || isEditKey(key)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // A true result from handleEditKey consumes the key, so the edit never sees it.
        if (isEditKey(key))
            return handleEditKey(key);
        break;
    }
    case QEvent::FocusOut: {
        // A menu opened from the edit (suggestions, attributes) leaves the edit open; losing the
        // focus to anything else applies it.
        const auto *focus = static_cast<QFocusEvent *>(event);
        // Only the open edit losing the focus counts, not the other, hidden one.
        if (focus->reason() != Qt::PopupFocusReason && m_editedRow >= 0 && watched == m_activeEdit)
            EndFieldEdit(true);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CViewEdit::tabToNextRow()
{
    if (m_editedRow < 0)
        return;
    const int next = m_rows.nextTabRow(m_editedRow);
    // On the last tab stop the edit stays open as it is.
    if (next < 0)
        return;
    // With several files, an edit left with the caret at its start and nothing selected is
    // taken as not meant to be applied.
    const bool cancel = m_Selection.HasMultiSelection() && editSelectionEmptyAtStart();
    EndFieldEdit(!cancel);
    BeginFieldEdit(next);
}

void CViewEdit::moveListSelection(int key)
{
    // The row is saved before EndFieldEdit clears m_editedRow, so the edit can reopen on it.
    const int row = m_editedRow;
    EndFieldEdit(true);
    if (ListLink *list = ListLink::instance()) {
        // A synthetic arrow key sent to the file list moves its selection as if the key had been
        // pressed there.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(list->listWidget(), &press);
    }
    // The rows show the new selection before the edit opens again on it.
    RecomputeRows(true);
    // Reopens only when an edit was open on entry.
    if (row >= 0)
        BeginFieldEdit(row);
}

// --- the drop-down list

void CViewEdit::ShowDropList(int row, bool show)
{
    if (!m_Selection.HasSelection())
        return;
    m_dropListShown = show;
    if (!show) {
        m_dropList->hide();
        return;
    }
    // The list belongs to an open edit, so that edit is opened first; this does nothing when it is
    // already open.
    BeginFieldEdit(row);
    const PaneButton &box = m_rows.row(row);
    // When there is not enough room below the row, the list opens above it: with a pane 400 pixels
    // high, a row ending at 320 and a list 120 high, 80 < 120 puts it above.
    const bool above = height() - box.bottom() < kDropListHeight;
    const int top = above ? box.rect.y() - kDropListHeight : box.bottom();
    m_dropList->setGeometry(paneBox(box.rect.x() + 5, top, box.right() - 5, top + kDropListHeight));
    QStringList items;
    if (row == EditorRows::RowGenre) {
        for (int i = 0; i < EditorGenres::kGenreCount; ++i)
            items << EditorGenres::genreName(i);
    } else {
        // Every row other than Genre gets a single empty item.
        items << QString();
    }
    // The model is reset only when the items change, so the current index survives reopening.
    if (m_dropModel->stringList() != items)
        m_dropModel->setStringList(items);
    m_dropList->show();
    m_dropList->raise();
}

void CViewEdit::moveInDropList(int step)
{
    const int count = m_dropModel->rowCount();
    if (count == 0)
        return;
    const QModelIndex current = m_dropList->currentIndex();
    int row = current.isValid() ? current.row() : 0;
    // The list steps only when the edit still shows the current item; otherwise the current item,
    // or the first one, is shown again. Clamping stops at the ends: at item 0, a step of -1 stays
    // at 0.
    if (current.isValid() && editText() == current.data().toString())
        row = std::clamp(row + step, 0, count - 1);
    const QModelIndex target = m_dropModel->index(row);
    m_dropList->setCurrentIndex(target);
    m_dropList->scrollTo(target);
    // Setting the text programmatically does not complete it again.
    setEditText(target.data().toString());
}

void CViewEdit::onDropListClick(const QModelIndex &index)
{
    // A click applies the clicked item at once.
    if (!index.isValid() || m_editedRow < 0)
        return;
    setEditText(index.data().toString());
    EndFieldEdit(true);
}

void CViewEdit::onFieldTextChanged(const QString &text)
{
    // While an edit is open, each text change reaches the change preview.
    if (m_editedRow >= 0)
        if (OperationServices::ChangePreview *preview = OperationServices::changePreview())
            preview->editPreviewText(text);
    if (m_editedRow != EditorRows::RowGenre || text.isEmpty())
        return;
    // Only a non-empty Genre text is completed; a genre that matches opens the list if needed and
    // marks the match without changing the typed text.
    const int match = EditorGenres::CompleteGenre(text);
    if (match < 0)
        return;
    if (!m_dropListShown)
        ShowDropList(EditorRows::RowGenre, true);
    const QModelIndex index = m_dropModel->index(match);
    m_dropList->setCurrentIndex(index);
    m_dropList->scrollTo(index);
}

// --- the suggestion menu

bool CViewEdit::ShowSuggestionMenu(int row, const QPoint &screenPoint, int width, QString &text,
                                   CMediaFile *file)
{
    // The click that closed the last menu must not open it again at once.
    if (m_sinceMenuClosed.isValid() && m_sinceMenuClosed.elapsed() < kMenuReopenMs)
        return false;
    // With one file selected and none given, the suggestions come from that file.
    if (!file && m_Selection.count() == 1)
        file = m_Selection.GetFirstSelected();
    EditorSuggestions::ListAccess list;
    // Without a file list, the list access stays empty.
    if (const ListLink *files = ListLink::instance()) {
        list.count = [files] { return files->listedCount(); };
        list.fileAt = [files](int i) { return files->listedFile(i); };
    }
    const QList<EditorSuggestions::Item> items = EditorSuggestions::build(row, file, list);
    const bool hasChoices = std::any_of(items.begin(), items.end(), [](const EditorSuggestions::Item &item) {
        return item.kind == EditorSuggestions::Item::Kind::Choice;
    });
    // No menu opens when items holds no choices.
    if (!hasChoices)
        return false;

    MiscMFC::CMenuFixedWidth menu(width, this);
    for (const EditorSuggestions::Item &item : items) {
        switch (item.kind) {
        case EditorSuggestions::Item::Kind::Separator:
            menu.addSeparator();
            break;
        case EditorSuggestions::Item::Kind::Spacer:
        case EditorSuggestions::Item::Kind::Header:
            // Headers and spacers are shown disabled, so they cannot be chosen.
            menu.addAction(editingMenuText(item.text))->setEnabled(false);
            break;
        case EditorSuggestions::Item::Kind::Choice: {
            QAction *action = menu.addAction(editingMenuText(item.text));
            action->setData(item.id);
            if (item.isDefault)
                menu.setDefaultAction(action);
            break;
        }
        }
    }
    const QAction *chosen = menu.exec(screenPoint);
    // The timer restarts whether or not an entry was chosen.
    m_sinceMenuClosed.start();
    if (!chosen)
        return false;
    // The chosen id is matched back to its item; an id that matches no choice returns false.
    const int id = chosen->data().toInt();
    for (const EditorSuggestions::Item &item : items) {
        if (item.kind == EditorSuggestions::Item::Kind::Choice && item.id == id) {
            text = EditorSuggestions::chosenText(item);
            return true;
        }
    }
    return false;
}
