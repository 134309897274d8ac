/*
 * Installs the Tag From Web command and gives the Options dialog its Tag From Web page. Each run
 * of the command builds a fresh set of hooks and then runs the dialog over them. The hooks let the
 * dialog read the editor's selection, select all, count frequent field values, open Options at its
 * page and open help.
 */
#include "FrameTagWeb.h"

#include "DlgOptions.h"
#include "FrameTools.h"
#include "HelpPages.h"
#include "MainFrame.h"
#include "settings/CommandIds.h"
#include "views/editor/FieldValues.h"
#include "web/ui/DlgTagFromWebSettingsTab.h"
#include "web/ui/DlgTagWeb.h"

#include <QPointer>

namespace FrameTagWeb {

namespace {

constexpr uint32_t kTagFromWebCommand = Cmd::TagFromWeb;
constexpr uint32_t kSelectAllCommand = Cmd::SelectAll;

} // namespace

void install(CMainFrame &frame, const Settings::RootPtr &settings)
{
    OptionsTab::setTagFromWebFactory(
        [](QWidget *parent) -> OptionsTab * { return new TagFromWeb::CDlgTagFromWebSettingsTab(parent); });

    // A guarded pointer that becomes null when the frame is destroyed. The handler and every hook
    // test it, so a call that comes after the frame is gone does nothing.
    const QPointer<CMainFrame> owner(&frame);
    frame.commands().setHandler(kTagFromWebCommand, [owner, settings](uint32_t) {
        if (!owner)
            return;
        TagFromWeb::TagWebDialogHooks hooks;
        hooks.selection = [owner] {
            // With no editor selection hook installed, the dialog gets an empty list.
            return owner && owner->hooks().editorSelection ? owner->hooks().editorSelection()
                                                           : QList<CMediaFile *>();
        };
        hooks.selectAll = [owner] {
            if (owner)
                owner->ExecuteCommand(kSelectAllCommand);
        };
        hooks.frequentValues = [](const QList<CMediaFile *> &files, int attribute, int maximum) {
            // Builds the std::vector that the field-values helper takes from the Qt list's
            // pointers.
            return FieldValues::frequentValues(std::vector<CMediaFile *>(files.begin(), files.end()),
                                               attribute, maximum);
        };
        hooks.openOptions = [owner, settings](QWidget *) {
            if (owner)
                FrameTools::runOptions(*owner, settings, CDlgOptions::kTagFromWebKey);
        };
        hooks.openHelp = [] { HelpPages::open(QLatin1String(HelpPages::kTagFromWeb)); };
        hooks.mainWindow = owner;
        TagFromWeb::CDlgTagWeb dialog(std::move(hooks), owner);
        dialog.run();
    });
}

} // namespace FrameTagWeb
