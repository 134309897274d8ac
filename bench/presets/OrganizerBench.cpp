// Fills the presets organizer with a tree of 10,000 nodes (folders of macros of steps) and shows
// it with every branch open; then rebuilds a preset menu of 1,000 unnamed presets (each labelled
// by its action text) into a Qt menu, many times. Prints the best of several runs of each.
// Runs offscreen.
//
//     bench_organizer [NODES] [MENU_ITEMS]
#include "fields/Fields.h"
#include "presets/MenuPresetMap.h"
#include "presets/ui/DlgPresets.h"
#include "presets/ui/PresetMenus.h"
#include "presets/ui/PresetTreeModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Presets;

namespace {

// Each organizer measure is run 5 times and the menu rebuild 20 times (kRuns × 4); only the
// smallest time of each is printed.
constexpr int kRuns = 5;

// A root with folders of 20 macros, each macro 24 steps: 501 nodes a folder.
PPtr makeTree(int nodes)
{
    const PPtr root =
        CreatePreset(TypePresetsRoot, FlagFixed, QString(), 0, QStringLiteral("Presets & Macros"), {});
    const PPtr macros =
        root->AddChild(TypeFolder, QStringLiteral("Macros"), QString(), 0, QString(), KeyMacros | FlagFixed);
    // The count starts at 2 because the root and the Macros folder already exist.
    int made = 2;
    // Every loop checks made against nodes, so the tree stops at exactly nodes nodes, even in the
    // middle of a macro. With 10,000: 2 + 19 full folders × 501 = 9,521; the 20th folder brings it
    // to 9,522, 19 full macros of 25 bring it to 9,997, then one more macro and 2 steps reach
    // 10,000.
    for (int f = 0; made < nodes; ++f) {
        const PPtr folder = macros->AddChild(TypeFolder, QStringLiteral("Folder %1").arg(f), {}, 0, {}, 0);
        ++made;
        for (int m = 0; m < 20 && made < nodes; ++m) {
            const PPtr macro = folder->AddChild(TypeMacro, QStringLiteral("Macro %1").arg(m), {}, 0, {}, 0);
            ++made;
            for (int s = 0; s < 24 && made < nodes; ++s, ++made) {
                // The steps cycle through three kinds by s % 3: a file-name expression that
                // differs with s, a title-case utility, and an artist test.
                if (s % 3 == 0)
                    macro->AddChild(TypeSetAttribute, {}, QStringLiteral("<artist> - <title> %1").arg(s),
                                    FieldFileName, {}, 0);
                else if (s % 3 == 1)
                    macro->AddChild(TypeUtility, {}, {}, 0, {}, UtilityTitleCase);
                else
                    macro->AddChild(TypeIf, {}, QStringLiteral("a\r\nb"), FieldArtist, {}, IfContains);
            }
        }
    }
    return root;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so the clamps set a floor of 10 nodes and 1 menu
    // item.
    const int nodes = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
    const int menuItems = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;

    // The tree is built once; each run builds a new organizer over the same root, so only the
    // dialog's work is timed.
    const PPtr root = makeTree(nodes);
    double bestFill = 1e9, bestOpen = 1e9;
    int rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        // The fill time covers constructing, sizing and showing the dialog, plus one event pass,
        // so the layout and paint events that show() posts are counted too.
        timer.start();
        CDlgPresets organizer(0, root);
        organizer.resize(300, 600);
        organizer.show();
        QCoreApplication::processEvents();
        bestFill = std::min(bestFill, timer.nsecsElapsed() / 1e9);
        timer.restart();
        // Opening every branch is timed separately, again followed by an event pass.
        organizer.treeView()->expandAll();
        QCoreApplication::processEvents();
        bestOpen = std::min(bestOpen, timer.nsecsElapsed() / 1e9);
        // The count walks indexBelow from the model's root index, counting the root itself; the
        // walk reaches only rows under expanded branches. The printed count is the last run's.
        rows = 0;
        for (QModelIndex i = organizer.model()->rootIndex(); i.isValid();
             i = organizer.treeView()->indexBelow(i))
            ++rows;
    }
    std::printf(
        "organizer: %d nodes, %d rows open: filled and shown in %.3f s, every branch opened in %.3f s "
        "(target under 0.2 s for the fill)\n",
        nodes, rows, bestFill, bestOpen);

    // Each child is unnamed and its text differs by k, so no two menu labels are the same.
    const PPtr folder =
        CreatePreset(TypeFolder, KeyRename | FlagFixed, {}, 0, QStringLiteral("Rename Presets"), {});
    for (int k = 0; k < menuItems; ++k)
        folder->AddChild(TypeSetAttribute, {}, QStringLiteral("DEF:<artist>\\<album>\\%1 <title>").arg(k),
                         FieldFileName, {}, 0);
    MenuPresetMap map;
    double bestMenu = 1e9;
    int shown = 0;
    // The map and the folder are reused across runs. The ids are reset inside the timing, so each
    // rebuild starts fresh. Each run gets a new QMenu, destroyed at the end of the iteration after
    // the time has been taken.
    for (int run = 0; run < kRuns * 4; ++run) {
        QMenu menu;
        QElapsedTimer timer;
        timer.start();
        map.ResetMenuIds();
        const QList<PresetMenuItem> items = map.AppendFolderPresetsMenu(folder, TypeSetAttribute);
        AddPresetMenuItems(&menu, items);
        bestMenu = std::min(bestMenu, timer.nsecsElapsed() / 1e6);
        // The printed item count is the number of actions the menu ended up with, not menuItems.
        shown = int(menu.actions().size());
    }
    std::printf("preset menu: %d items rebuilt in %.2f ms (target under 50 ms)\n", shown, bestMenu);
    return 0;
}
