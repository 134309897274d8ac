#include "FramePanes.h"

#include "FolderBrowser.h"
#include "FrameStatusBar.h"
#include "MainFrame.h"
#include "media/MediaFile.h"
#include "views/ViewEdit.h"
#include "views/ViewFiles.h"

#include <QPointer>

namespace FramePanes {

namespace {

// The file list: it lists the folders the application and the frame ask for.
void installFileList(CMainFrame &frame, const Settings::RootPtr &settings)
{
    auto *list = new CViewFiles(settings);
    delete frame.replacePane(CMainFrame::Pane::FileList, list);
    FolderBrowser::setInstance(list);
    QObject::connect(list, &QObject::destroyed, [] { FolderBrowser::setInstance(nullptr); });
    QObject::connect(list, &CViewFiles::titleChanged, &frame, &QWidget::setWindowTitle);
    QObject::connect(list, &CViewFiles::statusText, &frame,
                     [&frame](const QString &text) { frame.frameStatusBar()->setMessage(text); });
    QObject::connect(list, &CViewFiles::fileCountChanged, &frame,
                     [&frame] { frame.UpdateStatusPane(FrameStatusBar::kFilesPane, false); });
}

// The tag editor: Update and the pin toggle, the selection the frame's commands work on, and
// the menus and commands of its rows that the frame owns.
void installEditor(CMainFrame &frame, const Settings::RootPtr &settings)
{
    auto *editor = new CViewEdit(settings);
    delete frame.replacePane(CMainFrame::Pane::Editor, editor);
    const QPointer<CViewEdit> pane(editor);

    CMainFrame::Hooks &hooks = frame.hooks();
    hooks.editorSelection = [pane] {
        QList<CMediaFile *> files;
        if (pane)
            for (CMediaFile *file : pane->selection().files())
                files.append(file);
        return files;
    };
    const auto hasPane = [pane] { return !pane.isNull(); };
    frame.commands().setHandler(
        32800, [pane](uint32_t) { pane->UpdateFiles(); }, hasPane);
    frame.commands().setHandler(
        32997, [pane](uint32_t) { pane->TogglePin(); }, hasPane);

    CViewEdit::Hooks &own = editor->hooks();
    own.ripSelection = [&frame] { frame.ExecuteCommand(32872); };
    own.commandMenu = [&frame](uint32_t buttonId, QWidget *parent) {
        return frame.dropDownMenu(buttonId, parent);
    };
    QObject::connect(editor, &CViewEdit::statusPrompt, &frame, [&frame](const QString &text) {
        if (text.isEmpty())
            frame.frameStatusBar()->endPrompt();
        else
            frame.frameStatusBar()->showPrompt(text);
    });
}

} // namespace

void install(CMainFrame &frame, const Settings::RootPtr &settings)
{
    installFileList(frame, settings);
    installEditor(frame, settings);
}

} // namespace FramePanes
