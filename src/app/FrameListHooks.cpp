/*
 * Fills the file list's hooks so that its keys and menus run the frame's commands, context menu
 * and info pages, and registers the frame-side redraw hook and the Clone Tag command, which reach
 * back into the list. Does nothing when the file-list slot holds no CViewFiles.
 */
#include "FrameListHooks.h"

#include "MainFrame.h"
#include "settings/CommandIds.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/ViewFiles.h"
#include "views/info/ViewDyn.h"

#include <QPointer>

namespace FramePanes {

void installListHooks(CMainFrame &frame)
{
    auto *list = qobject_cast<CViewFiles *>(frame.pane(CMainFrame::Pane::FileList));
    if (!list)
        return;
    // The frame-side handlers hold a guarded pointer, so once the list is destroyed they do
    // nothing and Clone Tag reports itself unavailable.
    const QPointer<CViewFiles> pane(list);
    CViewFiles::Hooks &hooks = list->hooks();
    hooks.command = [&frame](unsigned id) { frame.ExecuteCommand(id); };
    hooks.commandAction = [&frame](unsigned id) { return frame.commandAction(id); };
    hooks.contextMenu = [&frame] { return frame.fileListContextMenu(); };
    hooks.playSelection = [&frame] { frame.ExecuteCommand(Cmd::Play); };
    hooks.showInfoPage = [&frame](int page) {
        if (auto *info = qobject_cast<CViewDyn *>(frame.pane(CMainFrame::Pane::Info)))
            info->ShowPage(page);
    };
    // Auto-Update changes the state icon of every modified file.
    frame.hooks().redrawStateColumn = [pane] {
        if (pane)
            pane->fileModel().refreshStateColumn();
    };
    frame.commands().setHandler(
        Cmd::CloneTag,
        [pane](uint32_t) {
            if (pane)
                pane->CloneTag();
        },
        [pane] { return !pane.isNull(); });
}

} // namespace FramePanes
