// The tag editor's commands on one attribute of the selected files: the attribute's menu and
// what its items do, the clipboard (one value, or one line per file), copying values between
// attributes, parsing, polishing and pasting a picture.

#include "ViewEdit.h"
#include "platform/threads/JobPool.h"

#include "EditorClipboard.h"
#include "FieldValues.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/PictureComing.h"
#include "platform/threads/HandOff.h"
#include "uikit/DialogGetText.h"
#include "views/shared/ListLink.h"
#include "views/shared/OfferedPicture.h"
#include "views/shared/WaitCursor.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>

namespace {

// The pattern Parse offers before one was used.
const char kDefaultParsePattern[] = "<artist>- {{?#}<track>-}<title>";

// Every '&' is doubled so that a Qt menu shows it as written instead of taking it as the mark of a
// shortcut letter; "Rock & Roll" becomes "Rock && Roll" and reads "Rock & Roll" in the menu.
QString menuText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The range is checked before g_Fields is indexed, so attribute 0 and ids from kFieldCount up are
// never writable; Cut and Clear set an empty value only when this holds.
bool isWritable(int attribute)
{
    return attribute > 0 && attribute < kFieldCount && g_Fields[attribute].IsWritable;
}

} // namespace

// Gathers what FieldCommandMenu::build needs to decide its items. The common value is looked up
// only for visible attributes in range. The clipboard text is set only when the clipboard holds
// one. The original value and the path are filled only for a single selected file.
FieldCommandMenu::Input CViewEdit::fieldMenuInput(int attribute, const std::optional<QString> &clicked) const
{
    const std::vector<CMediaFile *> files = m_Selection.files();
    FieldCommandMenu::Input in;
    in.attribute = attribute;
    in.selectedFiles = int(files.size());
    if (attribute > 0 && attribute < kFieldCount && g_Fields[attribute].IsVisible)
        EditorRows::GetCommonValue(files, attribute, in.commonValue);
    in.clickedText = clicked;
    QString clipboard;
    if (GetClipboardText(clipboard))
        in.clipboardText = clipboard;
    if (files.size() == 1) {
        QString original;
        if (files.front()->GetOriginalValue(attribute, original))
            in.originalValue = original;
        in.currentPath = files.front()->GetFilePath();
    }
    return in;
}

// Items become actions whose data holds the built id; callers read the chosen action's data back,
// so the id must survive unchanged.
void CViewEdit::AppendFieldCommands(QMenu *menu, int attribute, uint32_t idBase,
                                    const std::optional<QString> &clicked)
{
    for (const FieldCommandMenu::Item &item :
         FieldCommandMenu::build(fieldMenuInput(attribute, clicked), idBase)) {
        if (item.kind == FieldCommandMenu::Item::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(menuText(item.text));
        action->setData(item.id);
        action->setEnabled(item.enabled);
    }
}

void CViewEdit::ShowFieldMenu(int attribute, const QPoint &screenPoint)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("FieldMenu"));
    AppendFieldCommands(&menu, attribute, FieldCommandMenu::kIdBase, std::nullopt);
    // The first item is shown as the default.
    if (!menu.actions().isEmpty())
        menu.setDefaultAction(menu.actions().first()); // "Edit" and the attribute's name
    const QAction *chosen = menu.exec(screenPoint);
    if (chosen)
        OnFieldCommand(chosen->data().toUInt() & ~FieldCommandMenu::kIdBase, attribute);
}

void CViewEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // Without selected files there is nothing for the menu to act on.
    if (!m_Selection.HasSelection())
        return;
    PaneButton::HitPart part = PaneButton::HitNone;
    const int row = m_rows.HitTestRows(event->pos(), &part);
    // Only a press on a field box in rows 1 to kLastFieldRow opens the menu; arrows, buttons and
    // other rows get none.
    if (row < 1 || row > EditorRows::kLastFieldRow || part != PaneButton::HitField)
        return;
    setCursor(Qt::ArrowCursor);
    ShowFieldMenu(row, event->globalPos());
}

// Commands outside kFirstCommand..kLastCommand and attributes outside 1..kFieldCount-1 are
// ignored, so any caller may pass any id.
void CViewEdit::OnFieldCommand(uint32_t command, int a, const std::optional<QString> &text)
{
    using namespace FieldCommandMenu;
    if (command < kFirstCommand || command > kLastCommand || a <= 0 || a >= kFieldCount)
        return;
    switch (command) {
    case CmdEnumerate:
        EnumerateTracks(false);
        break;
    case CmdPolishTrack:
    case CmdPolish:
        PolishField(a);
        break;
    case CmdCustomizeEnumerate:
        EnumerateTracks(true);
        break;
    case CmdEdit:
        // The rows and the info pane are refreshed now rather than after their 250 ms and 300 ms
        // timers, so the edit opens on the current values.
        RecomputeRows(true);
        RefreshInfoPane(true, 0);
        // Attributes up to kLastFieldRow have a row in this pane; the others are opened in the
        // info pane. Each pane is flashed only the first time Edit opens it.
        if (a <= EditorRows::kLastFieldRow) {
            BeginFieldEdit(a);
            if (m_hooks.flashPane)
                m_hooks.flashPane(false, m_flashEditor);
            m_flashEditor = false;
        } else {
            if (m_hooks.showField)
                m_hooks.showField(a);
            if (m_hooks.flashPane)
                m_hooks.flashPane(true, m_flashInfo);
            m_flashInfo = false;
        }
        break;
    case CmdExpressionEditor: {
        // The file name starts from the remembered rename expression, other attributes from the
        // row's text. On OK the name is renamed by expression, others set, and the expression
        // joins the recent list.
        QString expression = a == FieldFileName ? *m_renameExpression : GetRowText(a);
        if (!openExpressionEditor(a, expression, 0))
            break;
        if (a == FieldFileName)
            RenameSelection(expression);
        else
            SetFieldValue(a, expression);
        EditorCommit::AddToRecentList(*m_recentExpressions, expression);
        break;
    }
    case CmdRevert:
        RevertField(a);
        break;
    // The value is cleared only when the copy reached the clipboard, so a failed copy loses
    // nothing.
    case CmdCut:
        // Only attributes that take a value are cleared; the file name never is.
        if (isWritable(a) && CopyFieldToClipboard(a, false))
            SetFieldValue(a, QString());
        break;
    case CmdCopy:
        // A cell's text from the file list is copied as it is; without one, the selection's common
        // value is copied.
        if (text && !text->isEmpty())
            SetClipboardText(*text);
        else
            CopyFieldToClipboard(a, false);
        break;
    case CmdPaste:
        PasteLines(a);
        break;
    case CmdClear:
        if (isWritable(a))
            SetFieldValue(a, QString());
        break;
    case CmdParse:
        parseAttribute(a);
        break;
    case CmdShowHideColumn:
        // Both list commands need the file list; Select Where also needs a text to match.
        if (ListLink *list = ListLink::instance())
            list->toggleColumn(a);
        break;
    case CmdSelectWhere:
        if (ListLink *list = ListLink::instance(); list && text)
            list->selectSameValue(a, *text);
        break;
    case CmdCopyLines:
        CopyFieldToClipboard(a, true);
        break;
    default:
        break;
    }
}

// Returns false on cancel, leaving `text` as it was; mode 1 titles the prompt Parse and offers
// recent patterns, otherwise recent expressions.
bool CViewEdit::openExpressionEditor(int attribute, QString &text, int mode)
{
    if (m_hooks.expressionEditor)
        return m_hooks.expressionEditor(attribute, text, mode);
    // Until the Expression Editor is there, a text prompt with the recent texts.
    MiscMFC::CDialogGetText prompt(this);
    const QString name = QString::fromUtf8(g_Fields[attribute].Name);
    prompt.setTitle(mode == 1 ? QStringLiteral("Parse ") + name : QStringLiteral("Edit ") + name);
    prompt.setText(text);
    prompt.setChoices(mode == 1 ? *m_recentPatterns : *m_recentExpressions);
    if (prompt.exec() != QDialog::Accepted)
        return false;
    text = prompt.text();
    return true;
}

// Starts from the most recent pattern, or the default one when none has been used.
void CViewEdit::parseAttribute(int attribute)
{
    QString pattern =
        m_recentPatterns->isEmpty() ? QString::fromLatin1(kDefaultParsePattern) : m_recentPatterns->first();
    if (!openExpressionEditor(attribute, pattern, 1))
        return;
    WaitCursor wait;
    // One parser for the attribute serves every file; only the files it changed refresh their
    // views, and the pattern is remembered only after OK.
    const CMediaDynamicString parser(pattern, uint8_t(attribute), false);
    for (CMediaFile *file : m_Selection.files()) {
        if (parser.ParseAttribute(file))
            file->UpdateViews();
    }
    EditorCommit::AddToRecentList(*m_recentPatterns, pattern);
}

// With no selection the clipboard is left alone and false is returned. Otherwise the text is one
// line per file or the common value, and the clipboard's result tells Cut whether to clear.
bool CViewEdit::CopyFieldToClipboard(int attribute, bool multipleLines)
{
    const std::vector<CMediaFile *> files = m_Selection.files();
    if (files.empty())
        return false;
    QString text;
    if (multipleLines)
        text = FieldValues::multipleLines(files, attribute);
    else
        EditorRows::GetCommonValue(files, attribute, text);
    return SetClipboardText(text);
}

void CViewEdit::PasteLines(int attribute)
{
    QString text;
    // Without a text nothing is pasted (an empty paste would clear every file).
    if (!FieldCommandMenu::isEditable(attribute) || !GetClipboardText(text))
        return;
    // A text that does not split into lines is set as one value for every file, through the
    // expression path.
    const std::optional<QStringList> lines = FieldValues::splitLines(text);
    if (!lines) {
        SetFieldValue(attribute, text);
        return;
    }
    WaitCursor wait;
    const std::vector<CMediaFile *> files = m_Selection.files();
    // Line i goes to the i-th selected file by a direct edit; three lines on three files give each
    // file its own line, and a file for which lineFor yields nothing keeps its value.
    for (size_t i = 0; i < files.size(); ++i) {
        if (const std::optional<QString> value = FieldValues::lineFor(*lines, int(i), attribute))
            files[i]->EditField(attribute, *value);
    }
    // One refresh after the loop covers all the edited files.
    ScheduleRefresh();
}

void CViewEdit::PolishField(int attribute)
{
    WaitCursor wait;
    for (CMediaFile *file : m_Selection.files()) {
        if (file->PolishField(attribute))
            file->UpdateViews();
    }
}

// The target's old value is read first so that Swap can put it into the source: target "A" and
// source "B" end as "B" and "A".
void CViewEdit::CopyFieldToField(int target, int source, bool swap)
{
    WaitCursor wait;
    for (CMediaFile *file : m_Selection.files()) {
        const QString targetValue = file->GetField(target);
        bool changed = file->SetField(target, file->GetField(source));
        if (swap)
            changed = file->SetField(source, targetValue) || changed;
        if (changed)
            file->UpdateViews();
    }
}

bool CViewEdit::canPastePicture() const
{
    // Besides the hook and a selection, this depends on the flag kept as the clipboard changes;
    // the clipboard is not queried here.
    if (!m_hooks.importPicture || !m_Selection.HasSelection())
        return false;
    return m_clipboardHasImage;
}

void CViewEdit::PastePicture()
{
    if (!m_hooks.importPicture || !m_Selection.HasSelection())
        return;
    // The picture goes on as the bytes the clipboard holds, in whatever format: the info pane
    // decodes it and makes it a JPEG on a worker, which a large one needs (a second or more).
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return;
    // Bytes the clipboard offers in a picture format go to the info pane unchanged.
    if (const QByteArray offered = OfferedPicture::bytes(*data); !offered.isEmpty()) {
        m_hooks.importPicture(offered);
        return;
    }
    // Our own program's picture, held decoded: made a PNG on a worker too.
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return;
    // The queued callback checks this guard, so a pane destroyed while the PNG is made is not
    // called.
    QPointer<CViewEdit> editor(this);
    // The files selected now know that a picture is coming until the info pane has taken it
    // over: an Update meanwhile saves them again once it is set.
    auto coming = std::make_shared<PictureComing>(m_Selection.files());
    platform::jobPool()->start(platform::handOff([image, editor, coming]() mutable {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // When the PNG cannot be made the bytes are emptied; the callback then imports nothing but
        // still releases `coming`.
        if (!image.save(&buffer, "PNG")) {
            qWarning("cannot turn the clipboard's picture into a PNG");
            png.clear();
        }
        // Queued to the application object, so the hook and the release run on the UI thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  // Moved, not copied: this worker then never touches the
                                  // pointer's count, which Qt frees unseen by ThreadSanitizer.
                                  platform::handOff([png, editor = std::move(editor),
                                                     coming = std::move(coming)]() mutable {
                                      if (!png.isEmpty() && editor && editor->m_hooks.importPicture)
                                          editor->m_hooks.importPicture(png);
                                      // Releasing the marker here ends the selected files' wait
                                      // for the picture, whether it was imported or not.
                                      coming.reset();
                                  }),
                                  Qt::QueuedConnection);
    }));
}
