/*
 * Registers frame-level features that act on the file list. Export Table opens an export dialog
 * over the list's current rows, and the frame's preset preview hook hovers or stops the list's
 * change preview. The export dialog's default expression editing opens the expression editor over
 * the active window.
 */
#include "FrameListTools.h"

#include "MainFrame.h"
#include "presets/ChangePreview.h"
#include "settings/CommandIds.h"
#include "views/expressioneditor/DlgDynStringEditor.h"
#include "views/filelist/DlgExportList.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/ViewFiles.h"

#include <QApplication>
#include <QPointer>

namespace FrameListTools {

void install(CMainFrame &frame, CViewFiles *list)
{
    const QPointer<CViewFiles> pane(list);
    // Only an accepted editor overwrites the expression; a cancel returns false and leaves it
    // untouched.
    CDlgExportList::defaultHooks().editExpression = [](QString &expression) {
        CDlgDynStringEditor editor(0, expression, false, {}, QApplication::activeWindow());
        if (editor.exec() != QDialog::Accepted)
            return false;
        expression = editor.GetExpression();
        return true;
    };
    frame.commands().setHandler(
        Cmd::ExportTable,
        [pane](uint32_t) {
            if (!pane)
                return;
            // The row count is fixed when the dialog opens, and the row getter checks the pane
            // again, giving null once the list is gone.
            ExportTable::Rows rows{pane->fileModel().rowCount(),
                                   [pane](int row) { return pane ? pane->GetItemFile(row) : nullptr; }};
            CDlgExportList dialog(std::move(rows));
            dialog.exec();
        },
        [pane] { return !pane.isNull(); });

    frame.hooks().previewPreset = [pane](const Presets::PPtr &preset) {
        if (!pane)
            return;
        // A null preset stops the preview instead of hovering.
        if (preset)
            pane->changePreview().HoverPreset(preset, QRect());
        else
            pane->changePreview().Stop();
    };
}

} // namespace FrameListTools
