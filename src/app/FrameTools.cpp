/*
 * Installs the Options command and the Macros Output log window. It also runs the Options dialog
 * at any page key, then refreshes the frame with what the dialog may have changed.
 */
#include "FrameTools.h"

#include "DlgOptions.h"
#include "FrameStatusBar.h"
#include "MainFrame.h"
#include "media/MediaFile.h"
#include "settings/CommandIds.h"
#include "settings/SettingIds.h"
#include "uikit/DlgSimpleLog.h"

namespace FrameTools {

namespace {

constexpr uint32_t kOptionsCommand = Cmd::Options;

} // namespace

void runOptions(CMainFrame &frame, const Settings::RootPtr &settings, int pageKey)
{
    // Read before the dialog so that afterwards only a real change of auto-suggest reapplies it to
    // every file.
    const bool suggestedBefore = *settings->Get(SettingIds::AutoSuggest);
    CDlgOptions dialog(settings, pageKey, &frame);
    dialog.exec();
    frame.UpdateStatusPane(FrameStatusBar::kAutoUpdatePane, true);
    if (frame.hooks().redrawStateColumn)
        frame.hooks().redrawStateColumn();
    if (*settings->Get(SettingIds::AutoSuggest) != suggestedBefore)
        CMediaFile::ApplyAutoSuggestToAll();
}

void install(CMainFrame &frame, const Settings::RootPtr &settings)
{
    // The handler holds the frame by reference, so the frame must outlive its command table.
    frame.commands().setHandler(kOptionsCommand, [&frame, settings](uint32_t) {
        runOptions(frame, settings, CDlgOptions::kGeneralKey);
    });

    auto *macrosOutput = new MiscMFC::CDlgSimpleLog(QStringLiteral("Macros Output"), &frame);
    macrosOutput->setOwnerWindow(&frame);
    MiscMFC::CDlgSimpleLog::setMacrosOutput(macrosOutput);
}

} // namespace FrameTools
