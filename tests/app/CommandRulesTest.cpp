// The command table, the menu resources and the one rule that enables and marks commands.
#include "app/CommandRules.h"
#include "app/CommandRouter.h"
#include "app/CommandTable.h"
#include "app/ToolbarButtons.h"

#include <QSet>

#include <gtest/gtest.h>

using CommandRules::Player;
using CommandRules::State;

namespace {

// Builds a state with `files` selected and three more list rows than selected files, so commands
// that need only a filled list are on as well. For example, withSelection(2) gives selectionCount
// 2 and listRows 5.
State withSelection(int files)
{
    State s;
    s.selectionCount = files;
    s.listRows = files + 3;
    return s;
}

} // namespace

TEST(CommandRules, EnablingFollowsSelectionListAndQueue)
{
    // Each state is built once and the cases point at it. Apart from `empty`, which keeps every
    // default, each differs from a default State only in the fields set here, so a case turns on
    // the one condition its command depends on.
    State empty;
    State one = withSelection(1);
    State two = withSelection(2);
    State listOnly;
    listOnly.listRows = 4;
    State rowsSelected = listOnly;
    rowsSelected.selectedRows = 2;
    State folders;
    folders.openFolders = 1;
    // queued copies `two` and adds a busy queue. queuedNoSelection copies listOnly instead, so the
    // Abort cases can tell the queue and the selection apart.
    State queued = two;
    queued.queueHoldsFiles = true;
    State queuedNoSelection = listOnly;
    queuedNoSelection.queueHoldsFiles = true;
    State playlists;
    playlists.playlistReader = true;

    struct Case {
        const char *name;
        uint32_t id;
        const State *state;
        bool enabled;
    };
    // Each row names the command id, the state it is computed on and whether it must be enabled
    // when its feature is present.
    const Case cases[] = {
        {"Update needs a selection", 32800, &empty, false},
        {"Update with one file", 32800, &one, true},
        {"Case change with two files", 32835, &two, true},
        {"Delete without a selection", 32808, &listOnly, false},
        {"Play with a selection", 32841, &one, true},
        {"Properties with exactly one file", 32810, &one, true},
        {"Properties with two files", 32810, &two, false},
        {"Go to folder with none", 32817, &empty, false},
        {"Select All with rows", 32820, &listOnly, true},
        {"Select All on an empty list", 32820, &empty, false},
        {"Export with rows", 32882, &listOnly, true},
        {"Remove Selected without selected rows", 32845, &listOnly, false},
        {"Remove Selected with selected rows", 32845, &rowsSelected, true},
        {"Add To Favorites without open folders", 32854, &listOnly, false},
        {"Add To Favorites with an open folder", 32854, &folders, true},
        {"Abort with a selection but an idle queue", 33041, &two, false},
        {"Abort with a selection and a busy queue", 33041, &queued, true},
        {"Abort with a busy queue but no selection", 33041, &queuedNoSelection, false},
        {"Stop while stopped", 32971, &one, false},
        {"Volume while stopped", 33034, &one, false},
        {"Import Playlists while no playlist can be read", 32964, &listOnly, false},
        {"Import Playlists with a playlist reader", 32964, &playlists, true},
        {"Add Media Files without a playlist reader", 32960, &empty, true},
        {"Customize Toolbar always", 32912, &empty, true},
        {"Options always", 32844, &empty, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument says whether the command's feature is there. The case's own
        // expectation is checked with it present.
        EXPECT_EQ(CommandRules::compute(c.id, *c.state, true).enabled, c.enabled);
        // A command whose feature is missing is off whatever the state.
        EXPECT_FALSE(CommandRules::compute(c.id, *c.state, false).enabled);
    }
}

TEST(CommandRules, MarksFollowPanelsBarsSettingsAndThePlayer)
{
    // One state drives every mark case: toolbar shown, auto update on, presets panel shown, player
    // paused and repeat on.
    State s;
    s.toolbarVisible = true;
    s.autoUpdate = true;
    s.presetsPanelVisible = true;
    s.player = Player::Paused;
    // playMode and volumeCommand hold the id of the chosen radio item. So 32981 and 33035 expect a
    // check below, while the other ids of the same groups (32979, 32988, 33032) expect none.
    s.playMode = 32981;
    s.volumeCommand = 33035;
    s.repeat = true;
    struct Case {
        uint32_t id;
        bool checked;
        CommandRules::Mark mark;
    };
    // Each row pairs the expected checked flag from compute with the kind of mark markOf reports.
    // 32800 carries no mark and is never checked here.
    const Case cases[] = {
        {32969, true, CommandRules::Mark::Check},  {32967, false, CommandRules::Mark::Check},
        {32993, true, CommandRules::Mark::Check},  {32994, false, CommandRules::Mark::Check},
        {33020, true, CommandRules::Mark::Check},  {32915, true, CommandRules::Mark::Check},
        {33021, false, CommandRules::Mark::Check}, {32855, false, CommandRules::Mark::Check},
        {32972, true, CommandRules::Mark::Check},  {32985, true, CommandRules::Mark::Check},
        {32986, false, CommandRules::Mark::Check}, {32979, false, CommandRules::Mark::Radio},
        {32981, true, CommandRules::Mark::Radio},  {32988, false, CommandRules::Mark::Radio},
        {33035, true, CommandRules::Mark::Radio},  {33032, false, CommandRules::Mark::Radio},
        {32800, false, CommandRules::Mark::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CommandRules::compute(c.id, s, true).checked, c.checked);
        // markOf takes only the id, so the kind of mark does not depend on the state.
        EXPECT_EQ(CommandRules::markOf(c.id), c.mark);
    }
    // Paused counts as playing for the transport; Pause is checked only while paused.
    EXPECT_TRUE(CommandRules::compute(32973, s, true).enabled);
    // Switching the same state to Playing shows that 32972's check follows the player while its
    // enabling does not.
    s.player = Player::Playing;
    EXPECT_FALSE(CommandRules::compute(32972, s, true).checked);
    EXPECT_TRUE(CommandRules::compute(32972, s, true).enabled);
}

namespace {

// Every command id the node and its descendants hold.
void collectIds(const CommandTable::MenuNode &node, QSet<uint32_t> &out)
{
    // Id 0 marks a node with no command of its own, such as a popup or separator, so it is skipped
    // while its children are still walked.
    if (node.id != 0)
        out.insert(node.id);
    for (const CommandTable::MenuNode &child : node.children)
        collectIds(child, out);
}

} // namespace

TEST(CommandTable, EveryCommandIsReachableFromAMenuOrTheToolbar)
{
    // Ids reachable by the user are gathered from both menu trees and the toolbar table.
    QSet<uint32_t> reachable;
    collectIds(CommandTable::mainMenu(), reachable);
    collectIds(CommandTable::contextMenu(), reachable);
    for (const ToolbarButtons::Button &row : ToolbarButtons::table())
        reachable.insert(row.id);
    // The presets panel's organise item and the editor's paste are reached from their panes.
    const QSet<uint32_t> fromPanes{32915, CommandTable::kEditPaste};
    for (uint32_t id : CommandTable::dispatchIds()) {
        SCOPED_TRACE(id);
        // EXPECT_NE on two booleans works as an exclusive or. Each dispatched id must be reachable
        // from a menu or the toolbar, or be one of the pane commands, but not both and not
        // neither.
        EXPECT_NE(reachable.contains(id), fromPanes.contains(id));
        EXPECT_FALSE(CommandTable::commandText(id).isEmpty());
    }
    // Adding or dropping a command in the table changes this count.
    EXPECT_EQ(CommandTable::dispatchIds().size(), 88u);
}

TEST(CommandTable, MenusKeepTheirTextsAndOrder)
{
    const CommandTable::MenuNode &main = CommandTable::mainMenu();
    QStringList titles;
    for (const auto &popup : main.children)
        titles << popup.text;
    // The titles are compared with their & mnemonic markers, so a changed mnemonic fails as well
    // as a changed word or order.
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "Playlist", "Favorites", "View", "Tools", "&Help"}));
    const auto &edit = main.children[1].children;
    ASSERT_GT(edit.size(), 5);
    // Menu texts are compared character for character, including the tab that separates the
    // shortcut shown in the menu.
    EXPECT_EQ(edit[5].text, QStringLiteral("Save All Modifiled\tCtrl+Shift+S"));
    EXPECT_TRUE(edit[4].separator);
    const auto &favorites = main.children[3].children;
    EXPECT_EQ(favorites.last().text, QStringLiteral("Add  To Favorites"));
    EXPECT_EQ(favorites.first().id, 32916u); // the placeholder the menu is filled from
    const auto &help = main.children[6].children;
    EXPECT_EQ(help.first().text, QStringLiteral("&Help Topics\t F1"));
    // File > Player > Volume > 100%.
    const auto &player = main.children[0].children[0];
    EXPECT_EQ(player.text, QStringLiteral("Player"));
    // Volume is the Player popup's last child, and 100% is Volume's last item.
    EXPECT_EQ(player.children.last().children.last().id, 33036u);

    const CommandTable::MenuNode &context = CommandTable::contextMenu();
    // The context menu has a single popup, and its children are the items shown.
    ASSERT_EQ(context.children.size(), 1);
    const auto &items = context.children[0].children;
    EXPECT_EQ(items.first().id, 32841u);
    EXPECT_EQ(items.last().text, QStringLiteral("File Properties"));
    EXPECT_EQ(items[7].text, QStringLiteral("Tag From Filename    (Parse/Scan)"));
}

TEST(CommandTable, AcceleratorsAreTheTablesAndNoTwoCommandsShareOne)
{
    // accelerators returns a list for each id, because a command may answer to more than one key.
    EXPECT_EQ(CommandTable::accelerators(32800), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_S)});
    EXPECT_EQ(CommandTable::accelerators(33050),
              QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R)});
    EXPECT_EQ(CommandTable::accelerators(32967), QList<QKeySequence>{QKeySequence(Qt::Key_F5)});
    // Ctrl+F6 runs it; Alt+F6, which its menu text shows, too.
    EXPECT_EQ(CommandTable::accelerators(32912),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_F6), QKeySequence(Qt::ALT | Qt::Key_F6)}));
    EXPECT_TRUE(CommandTable::accelerators(32808).isEmpty()); // the list handles its Delete key

    // Qt ignores a shortcut two enabled actions share: every key must name one command.
    QHash<QKeySequence, uint32_t> owner;
    // Counts every key of every dispatched command, so the total below catches an added or lost
    // key.
    int keys = 0;
    for (uint32_t id : CommandTable::dispatchIds()) {
        for (const QKeySequence &key : CommandTable::accelerators(id)) {
            ++keys;
            EXPECT_FALSE(key.isEmpty()) << id;
            // owner keeps the first command seen with each key, so a repeat reports both ids.
            EXPECT_FALSE(owner.contains(key))
                << key.toString().toStdString() << " on " << id << " and " << owner.value(key);
            owner.insert(key, id);
        }
    }
    EXPECT_EQ(keys, 49 + 2); // the table's, the help key and the second key of 32912
}

TEST(CommandRouter, RunsAvailableHandlersAndTellsMissingFeaturesFromUnknownIds)
{
    CommandRouter router;
    QList<uint32_t> ran;
    bool featureThere = false;
    router.setHandler(32800, [&](uint32_t id) { ran << id; });
    // The third argument is an availability check run on each route. Flipping featureThere changes
    // the outcome without registering the handler again.
    router.setHandler(
        32998, [&](uint32_t id) { ran << id; }, [&] { return featureThere; });
    EXPECT_EQ(router.route(32800), CommandRouter::Outcome::Ran);
    EXPECT_EQ(router.route(32998), CommandRouter::Outcome::NotAvailable);
    EXPECT_FALSE(router.isAvailable(32998));
    featureThere = true;
    EXPECT_EQ(router.route(32998), CommandRouter::Outcome::Ran);
    EXPECT_EQ(router.route(32844), CommandRouter::Outcome::NotAvailable); // known, not built
    EXPECT_EQ(router.route(34012), CommandRouter::Outcome::NotACommand);  // an unbound menu id
    // Setting an empty handler removes it. The id stays a known command, so it reports
    // NotAvailable rather than NotACommand.
    router.setHandler(32800, {});
    EXPECT_EQ(router.route(32800), CommandRouter::Outcome::NotAvailable);
    // Only the routes that returned Ran called a handler; the NotAvailable ones ran nothing.
    EXPECT_EQ(ran, (QList<uint32_t>{32800, 32998}));
}
