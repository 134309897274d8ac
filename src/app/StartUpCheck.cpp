/*
 * Checks, once the main window exists, that the start-up filled every hook and registration the
 * program calls through, and reports what it did not. run() gives each hooks struct to checkTable,
 * which walks the struct's own static table twice. First it finds members listed more than once,
 * then required members left empty. Next come a list of single registration points, the queue
 * wiring of the window, the list and the presets, the page engine's own problem and a handler for
 * every dispatched command. Everything found goes into one Report: unfilled names, duplicates,
 * missing parts and a count of what was checked. Nothing here fills or changes a hook.
 */
#include "StartUpCheck.h"

#include "CdAudioDrives.h"
#include "CommandTable.h"
#include "MainFrame.h"
#include "OptionsServices.h"
#include "ProgramObjects.h"
#include "media/MediaServices.h"
#include "media/OperationServices.h"
#include "media/WebLookups.h"
#include "platform/browser/PageEngine.h"
#include "platform/process/HookTable.h"
#include "presets/FavoriteOps.h"
#include "presets/GeneratorLog.h"
#include "presets/PresetDescriptions.h"
#include "presets/PresetHost.h"
#include "presets/PresetTrees.h"
#include "presets/ui/DlgAdvancedPlaylistsGen.h"
#include "presets/ui/PanelPresets.h"
#include "presets/ui/PanelServices.h"
#include "presets/ui/PresetEditorHooks.h"
#include "presets/ui/PresetMenus.h"
#include "transcoding/ConverterHost.h"
#include "transcoding/WmaBackend.h"
#include "transcoding/ui/DlgConvertEncoder.h"
#include "uikit/DlgSimpleLog.h"
#include "uikit/FolderBrowser.h"
#include "uikit/OptionsTab.h"
#include "views/editor/ViewEdit.h"
#include "views/expressioneditor/DlgDynStringEditor.h"
#include "views/filelist/CdDrives.h"
#include "views/filelist/DlgExportList.h"
#include "views/filelist/ListDrop.h"
#include "views/filelist/PlaylistReader.h"
#include "views/filelist/ViewFiles.h"
#include "views/info/ViewDyn.h"
#include "views/player/ViewPlayer.h"
#include "views/shared/EditorLink.h"

#include <set>
#include <tuple>

namespace {

// Walks a hooks struct's own table: every member listed once, every required one filled.
template <class Hooks> void checkTable(const char *owner, const Hooks &hooks, StartUpCheck::Report &report)
{
    // Members are told apart by their addresses in this instance, so two table entries naming one
    // member collide however they are named.
    std::set<const void *> seen;
    const auto once = [&](const auto &entry) {
        // A failed insert means the address was already seen: the second entry is the one
        // reported.
        if (!seen.insert(&(hooks.*(entry.member))).second)
            report.duplicate << QStringLiteral("%1.%2").arg(QLatin1String(owner), QLatin1String(entry.name));
    };
    // The table is a tuple of entries; the fold calls once on each in table order.
    std::apply([&](const auto &...entry) { (once(entry), ...); }, Hooks::table());
    // Only required members are counted and checked; optional ones may stay empty.
    HookTable::forEach(hooks, [&](const char *name, bool filled, HookTable::Fill fill) {
        if (fill != HookTable::Fill::Required)
            return;
        ++report.checked;
        if (!filled)
            report.unfilled << QStringLiteral("%1.%2").arg(QLatin1String(owner), QLatin1String(name));
    });
}

void checkPanes(CMainFrame &frame, StartUpCheck::Report &report)
{
    // The frame's own hooks are walked first, before its panes.
    checkTable("frame", frame.hooks(), report);
    // A pane that is missing leaves all of its hooks unfilled.
    const auto pane = [&](auto *typed, const char *name) {
        // A pane that is absent, or of another type, so the cast gives null, counts as one
        // unfilled name; its hooks are not counted in checked.
        if (typed)
            checkTable(name, typed->hooks(), report);
        else
            report.unfilled << QLatin1String(name);
    };
    pane(qobject_cast<CViewFiles *>(frame.pane(CMainFrame::Pane::FileList)), "list");
    pane(qobject_cast<CViewEdit *>(frame.pane(CMainFrame::Pane::Editor)), "editor");
    pane(qobject_cast<CViewDyn *>(frame.pane(CMainFrame::Pane::Info)), "info");
    // The player is not a frame pane: it is the first PlayerBar found among the frame's children.
    pane(frame.findChild<PlayerBar *>(), "player");
}

} // namespace

namespace StartUpCheck {

Report run(const ProgramObjects &objects, CdAudioDrives &drives, CMainFrame &frame)
{
    Report report;
    checkPanes(frame, report);
    // May be null; the "FileList queue" row below then counts as unfilled instead of dereferencing
    // it.
    const auto *list = qobject_cast<const CViewFiles *>(frame.pane(CMainFrame::Pane::FileList));
    checkTable("objects", objects.hooks(), report);
    // The structs of services the layers call up through, each walked by its own table.
    checkTable("convert", Transcoding::GetConvertDialogServices(), report);
    checkTable("panels", Presets::GetPanelServices(), report);
    checkTable("presetEditor", Presets::editorHooks(), report);
    checkTable("exportList", CDlgExportList::defaultHooks(), report);
    checkTable("expressionEditor", CDlgDynStringEditor::defaultHooks(), report);
    checkTable("options", OptionsServices::registeredOnly(), report);
    checkTable("cdDrives", drives.hooks(), report);

    // The single registration points.
    const std::pair<const char *, bool> registrations[] = {
        {"MediaServices::views", MediaServices::views() != nullptr},
        {"MediaServices::actions", MediaServices::actions() != nullptr},
        {"MediaServices::suggestions", MediaServices::suggestions() != nullptr},
        {"MediaServices::errors", MediaServices::errors() != nullptr},
        {"MediaServices::folders", MediaServices::folders() != nullptr},
        {"OperationServices::player", OperationServices::player() != nullptr},
        {"OperationServices::changeFilter", OperationServices::changeFilter() != nullptr},
        {"OperationServices::presetRunner", OperationServices::presetRunner() != nullptr},
        {"OperationServices::expressions", OperationServices::expressions() != nullptr},
        {"OperationServices::panes", OperationServices::panes() != nullptr},
        {"OperationServices::changePreview", OperationServices::changePreview() != nullptr},
        {"WebFinder::finders", WebFinder::finders() != nullptr},
        {"PageEngine program", !PageEngine::program().isEmpty()},
        {"CdAudio::drives", CdAudio::drives() != nullptr},
        {"ListDrop picture fetcher", ListDrop::hasPictureFetcher()},
        {"Transcoding WMA back-end", Transcoding::GetWmaBackend() != nullptr},
        {"Transcoding converter host", Transcoding::GetConverterHost() != nullptr},
        {"Presets host", Presets::GetHost() != nullptr},
        {"Presets installers", Presets::HasInstallers()},
        {"Presets tool describer", Presets::HasToolDescriber()},
        {"Presets favourite added", Presets::HasFavoriteAddedHook()},
        {"Presets namer", Presets::HasPresetNamer()},
        {"Presets macro form maker", Presets::HasMacroFormMaker()},
        {"Presets preset editor", bool(Presets::GetPresetEditor())},
        {"Presets panels' frame", Presets::CPanelPresets::Frame() == &frame},
        {"MainFrame menu presets", frame.menuPresets() != nullptr},
        {"Playlists generator log", Playlists::HasGeneratorLogFactory()},
        {"Playlists generator expression editor", Playlists::CDlgAdvancedPlaylistsGen::hasExpressionEditor()},
        {"Options Tag From Web page", bool(OptionsTab::tagFromWebFactory())},
        {"Macros Output", MiscMFC::CDlgSimpleLog::macrosOutput() != nullptr},
        {"EditorLink", EditorLink::instance() != nullptr},
        {"PlaylistReader", PlaylistReader::instance() != nullptr},
        {"FolderBrowser", FolderBrowser::instance() != nullptr},
        // The program's queue, which the window, the list and the presets run their work on.
        {"MainFrame queue", frame.queue() == &objects.queue()},
        {"FileList queue", list && list->runsOn(&objects.queue())},
        {"Presets queue", Presets::GetQueueOrNull() == &objects.queue()},
    };
    // Each registration adds one to checked, and each empty one is named once in unfilled.
    for (const auto &[name, filled] : registrations) {
        ++report.checked;
        if (!filled)
            report.unfilled << QLatin1String(name);
    }
    // The page engine installed beside the program: without it every web lookup fails.
    if (const QString problem = PageEngine::programProblem();
        !PageEngine::program().isEmpty() && !problem.isEmpty())
        report.missing << problem + QStringLiteral(": web lookups cannot run");
    // Every command the menus, the toolbar and the keys dispatch has the handler of the feature
    // that runs it.
    for (const uint32_t id : CommandTable::dispatchIds()) {
        // Every dispatched id is counted; one without a handler is named with its id and its
        // command text, whose '&' markers are removed, so "&Save" reads "Save".
        ++report.checked;
        if (!frame.commands().hasHandler(id))
            report.unfilled << QStringLiteral("command %1 (%2)")
                                   .arg(id)
                                   .arg(CommandTable::commandText(id).remove(QLatin1Char('&')));
    }
    // The report goes back as found; the caller decides, through isComplete(), whether the program
    // may start.
    return report;
}

} // namespace StartUpCheck
