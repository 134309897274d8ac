#include "FrameListTools.h"

#include "MainFrame.h"
#include "presets/ChangePreview.h"
#include "views/DlgExportList.h"
#include "views/FileListModel.h"
#include "views/ViewFiles.h"

#include <QPointer>

namespace FrameListTools {

void install(CMainFrame &frame, CViewFiles *list)
{
    const QPointer<CViewFiles> pane(list);
    frame.commands().setHandler(
        32882,
        [pane](uint32_t) {
            if (!pane)
                return;
            ExportTable::Rows rows{pane->fileModel().rowCount(),
                                   [pane](int row) { return pane ? pane->GetItemFile(row) : nullptr; }};
            CDlgExportList dialog(std::move(rows));
            dialog.exec();
        },
        [pane] { return !pane.isNull(); });

    frame.hooks().previewPreset = [pane](const Presets::PPtr &preset) {
        if (!pane)
            return;
        if (preset)
            pane->changePreview().HoverPreset(preset, QRect());
        else
            pane->changePreview().Stop();
    };
}

} // namespace FrameListTools
