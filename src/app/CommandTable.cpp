/*
 * Holds the program's command tables without widgets: a flat list of ids the dispatcher handles, a
 * table of key texts per id, and two menus written as indented text. mainMenu and contextMenu each
 * parse their text into a MenuNode tree on first call and keep it for the rest of the run;
 * findText searches such a tree depth-first. commandText searches the main menu, then the context
 * menu, then the toolbar buttons, then two fixed texts. accelerators builds its QKeySequence list
 * anew on each call from the key table.
 */
#include "CommandTable.h"

#include "ToolbarButtons.h"
#include "settings/CommandIds.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace CommandTable {

namespace {

// dispatchIds hands this array out unchanged, so its order is the order callers see; isDispatchId
// searches it from the start on every call.
constexpr uint32_t kDispatchIds[] = {
    Cmd::Update,
    Cmd::CopyToSelectFolder,
    Cmd::MoveToSelectFolder,
    Cmd::OrganizeRenamePresets,
    Cmd::OrganizeParsePresets,
    Cmd::OrganizePresets,
    Cmd::OrganizeMacros,
    Cmd::OrganizeTagPresets,
    Cmd::OrganizeOtherPresets,
    Cmd::Delete,
    Cmd::Properties,
    Cmd::GoToFolder,
    Cmd::SelectAll,
    Cmd::InvertSelection,
    Cmd::TitleCase,
    Cmd::SentenceCase,
    Cmd::UpperCase,
    Cmd::LowerCase,
    Cmd::CaseDefault,
    Cmd::Play,
    Cmd::Stop,
    Cmd::Pause,
    Cmd::NextTrack,
    Cmd::PreviousTrack,
    Cmd::SkipForward,
    Cmd::SkipBack,
    Cmd::PlayOneSongOnly,
    Cmd::PlayAll,
    Cmd::Repeat,
    Cmd::Shuffle,
    Cmd::PlayMarkedOnly,
    Cmd::Restart,
    Cmd::StandAlonePlayer,
    Cmd::CustomizePlayerTitle,
    Cmd::Mute,
    Cmd::Volume25,
    Cmd::Volume50,
    Cmd::Volume75,
    Cmd::Volume100,
    Cmd::Options,
    Cmd::RemoveSelected,
    Cmd::AddToFavorites,
    Cmd::OrganizeFavorites,
    Cmd::CheckForUpdates,
    Cmd::VisitHomePage,
    Cmd::RenameDefault,
    Cmd::PictureFromWeb,
    Cmd::LyricsFromWeb,
    Cmd::RipCd,
    Cmd::GetCdInfo,
    Cmd::EnumerateTracks,
    Cmd::FindAndReplace,
    Cmd::OnlineInfo,
    Cmd::TagFromWeb,
    Cmd::ExportTable,
    Cmd::ShowFolderTree,
    Cmd::CustomizeToolbar,
    Cmd::CustomizeColumns,
    Cmd::ShowEditor,
    Cmd::RenameMoveTo,
    Cmd::ParseFilename,
    Cmd::StripTag,
    Cmd::AddMediaFiles,
    Cmd::SavePlaylist,
    Cmd::PlaylistsGenerator,
    Cmd::ImportPlaylists,
    Cmd::ShowPlayerBar,
    Cmd::ShowToolbar,
    Cmd::AutoUpdate,
    Cmd::AutoSuggest,
    Cmd::Convert,
    Cmd::TogglePin,
    Cmd::SaveAllModified,
    Cmd::Revert,
    Cmd::RemoveAll,
    Cmd::ShowPresetsPanel,
    Cmd::ShowFavoritesPanel,
    Cmd::SaveAndBookmarkPlaylist,
    Cmd::OnlineFaq,
    Cmd::OnlineTutorials,
    Cmd::Abort,
    Cmd::CloneTag,
    Cmd::UndoRename,
    kEditPaste,
    kAppAbout,
    kAppExit,
    kHelpFinder,
    kViewStatusBar,
};

// accelerators stops at the first entry whose id matches, so a second entry for the same id would
// never be read.
struct Accelerator {
    uint32_t id;
    const char *keys; // portable text, several separated by "; "
};

// Exit (Alt+F4) is the window manager's; Help Topics keeps the desktop's help key. The toolbar
// customisation answers Alt+F6 as well, as its menu text says, where the desktop leaves it free.
constexpr Accelerator kAccelerators[] = {
    {Cmd::Update, "Ctrl+S"},
    {Cmd::CopyToSelectFolder, "Ctrl+Shift+C"},
    {Cmd::MoveToSelectFolder, "Ctrl+Shift+X"},
    {Cmd::GoToFolder, "Ctrl+G"},
    {Cmd::SelectAll, "Ctrl+A"},
    {Cmd::InvertSelection, "Ctrl+I"},
    {Cmd::CaseDefault, "Ctrl+U"},
    {Cmd::Play, "Ctrl+Space"},
    {Cmd::Stop, "Ctrl+Shift+Space"},
    {Cmd::NextTrack, "Ctrl+Right"},
    {Cmd::PreviousTrack, "Ctrl+Left"},
    {Cmd::SkipForward, "Ctrl+Shift+Right"},
    {Cmd::SkipBack, "Ctrl+Shift+Left"},
    {Cmd::Mute, "Ctrl+Shift+M"},
    {Cmd::Options, "Alt+O"},
    {Cmd::RemoveSelected, "Ctrl+H"},
    {Cmd::AddToFavorites, "Ctrl+B"},
    {Cmd::RenameDefault, "Ctrl+R"},
    {Cmd::PictureFromWeb, "Ctrl+P"},
    {Cmd::LyricsFromWeb, "Ctrl+L"},
    {Cmd::RipCd, "Ctrl+D"},
    {Cmd::EnumerateTracks, "Ctrl+N"},
    {Cmd::FindAndReplace, "Ctrl+F"},
    {Cmd::OnlineInfo, "Alt+W"},
    {Cmd::TagFromWeb, "Ctrl+W"},
    {Cmd::ExportTable, "Ctrl+Shift+E"},
    {Cmd::CustomizeToolbar, "Ctrl+F6; Alt+F6"},
    {Cmd::RenameMoveTo, "Ctrl+Shift+R"},
    {Cmd::ParseFilename, "Ctrl+M"},
    {Cmd::StripTag, "Ctrl+Shift+K"},
    {Cmd::AddMediaFiles, "Ctrl+O"},
    {Cmd::SavePlaylist, "Ctrl+E"},
    {Cmd::PlaylistsGenerator, "Ctrl+Shift+P"},
    {Cmd::ImportPlaylists, "Ctrl+Shift+O"},
    {Cmd::ShowPlayerBar, "F5"},
    {Cmd::ShowToolbar, "F6"},
    {Cmd::AutoUpdate, "Alt+S"},
    {Cmd::AutoSuggest, "Alt+G"},
    {Cmd::Convert, "Ctrl+T"},
    {Cmd::TogglePin, "Ctrl+Y"},
    {Cmd::SaveAllModified, "Ctrl+Shift+S"},
    {Cmd::Revert, "Ctrl+Shift+Q"},
    {Cmd::RemoveAll, "Ctrl+Shift+H"},
    {Cmd::ShowPresetsPanel, "F8"},
    {Cmd::ShowFavoritesPanel, "F7"},
    {Cmd::SaveAndBookmarkPlaylist, "Ctrl+Shift+B"},
    {Cmd::Abort, "Ctrl+Shift+Z"},
    {Cmd::CloneTag, "Ctrl+K"},
    {Cmd::UndoRename, "Ctrl+Alt+R"},
    {kHelpFinder, "F1"},
};

// The menu resources: two spaces of indent per level; "text|id" is a command, "-" a separator,
// a line without an id a pop-up holding the more deeply indented lines below it. "\t" stands
// for the tab before a menu's accelerator text.
constexpr const char *kMainMenu = R"(
&File
  Player
    Play\tCtrl+Space|32841
    Pause|32972
    Stop\tCtrl+Shift+Space|32971
    Restart|32995
    -
    Next Track\tCtrl+Right|32973
    Previous Track\tCtrl+Left|32974
    Skip Forward\tCtrl+Shift+Right|32975
    Skip Back\tCtrl+Shift+Left|32976
    -
    Play Mode
      One Song Only|32979
      Marked Only|32988
      Play All|32981
      -
      Repeat|32985
      Shuffle|32986
    Volume
      Mute\tCtrl+Shift+M|33032
      25%|33033
      50%|33034
      75%|33035
      100%|33036
  -
  Rename (Default)\tCtrl+R|32861
  Rename/Move To...
    rename|32920
  Copy To...
    copy|32918
  Move To...
    move|32919
  Delete...\tDel|32808
  Undo Rename/Move\tCtrl+Alt+R|33050
  -
  Go to Folder...\tCtrl+G|32817
  Properties|32810
  -
  E&xit\tAlt+F4|57665
&Edit
  Update\tCtrl+S|32800
  Revert...\tCtrl+Shift+Q|33002
  Abort...\tCtrl+Shift+Z|33041
  Strip Tag (Remove)...\tCtrl+Shift+K|32942
  -
  Save All Modifiled\tCtrl+Shift+S|32998
  -
  Tag From Web...\tCtrl+W|32878
  Tag From Filename (Parse/Scan)
    parse|32917
  Tag From Tag
    tag|32925
  Run Macro
    run macro|32921
  Apply Preset
    apply preset|33009
    Organize Presets...|33010
    converter presets|33016
    ripper presets|33017
    find replace presets|33018
    playlist gen presets|33019
  -
  Change Case
    Default\tCtrl+U|32837
    -
    Title Case|32833
    Sentence case|32834
    UPPER CASE|32835
    lower case|32836
  Clone Tag From...\tCtrl+K|33045
  Enumerate Tracks\tCtrl+N|32874
  Find and Replace...\tCtrl+F|32876
  -
  Enable Auto-Update\tAlt+S|32993
  Enable Auto-Suggest Missing Attributes\tAlt+G|32994
Playlist
  Select All\tCtrl+A|32820
  Invert Selection\tCtrl+I|32821
  -
  Remove Selected\tCtrl+H|32845
  Remove All\tCtrl+Shift+H|33003
  -
  Toggle Pin To List\tCtrl+Y|32997
  -
  Save Current Playlist...\tCtrl+E|32961
  Save And Bookmark Playlist...\tCtrl+Shift+B|33022
  Advanced Playlists Generator...\tCtrl+Shift+P|32962
  Export Table...\tCtrl+Shift+E|32882
  -
  Add Media Files...\tCtrl+O|32960
  Import Playlists...\tCtrl+Shift+O|32964
Favorites
  favorites|32916
  -
  Organize...|32855
  Add  To Favorites|32854
View
  Show Main Toolbar\tF6|32969
  Show Status Bar|59393
  -
  Show Player Bar\tF5|32967
  Stand Alone Player|33005
  Customize Player Title Display...|33006
  -
  Show Favorites Panel\tF7|33021
  Show Presets and Macros Panel\tF8|33020
  -
  Customize Columns...|32913
  Customize Toolbar...\tAlt+F6|32912
  -
  Show Editor|32914
  Show Folder Tree|32911
Tools
  Tag From Web...\tCtrl+W|32878
  Picture from Web\tCtrl+P|32862
  Lyrics from Web\tCtrl+L|32863
  Online Info\tAlt+W|32877
  -
  Convert File Format / (Re) Compress Audio...\tCtrl+T|32996
  Audio CD
    Rip CD Tracks...\tCtrl+D|32872
    Get CD Info...|32873
  -
  Options...\tAlt+O|32844
&Help
  &Help Topics\t F1|57667
  -
  Online FAQ|33029
  Online Video Tutorials|33030
  Visit Home Page|32858
  Check for Updates|32857
  -
  &About Plintor...|57664
)";

// Parsed by the same rules as the main menu. Where an id appears in both menus, commandText finds
// the main menu's text first: 32808 yields "Delete...\tDel", not this menu's "Delete\t(Del)". Ids
// found only here, such as 32931, take their text from this menu.
constexpr const char *kContextMenu = R"(
context
  Play|32841
  -
  Update|32800
  Rename / Move To
    dummy|32920
    -
    Rename/Move To...|32931
    Organize...|32807
  Run Macro
    run macro dummy|32921
    Organize|32965
  -
  Tag From Web...|32878
  Tag From Filename    (Parse/Scan)
    dummy|32917
    -
    Organize...|32819
    Parse Filename...|32934
  Tag From Tag
    dummy|32925
    Organize|32966
  Change Case
    Title Case|32833
    Sentence case|32834
    UPPER CASE|32835
    lower case|32836
  Clone Tag From...|33045
  Strip Tag (Remove)...|32942
  -
  Compress / Convert To...
    converterpresets|33016
  Move To...
    dummy|32919
    -
    Select Folder...|32806
  Copy To...
    dummy|32918
    -
    Select Folder...|32805
  Delete\t(Del)|32808
  -
  Remove From List|32845
  -
  Open In Windows Explorer|32817
  File Properties|32810
)";

// Builds the tree line by line, keeping a stack of open pop-ups. Each line's depth is its leading
// spaces halved; the line is placed under the pop-up at that depth, and every deeper pop-up on the
// stack is closed. A line with no id becomes a new pop-up, so the lines indented below it become
// its children.
MenuNode parseMenu(const char *resource)
{
    // The root has no text and id 0, so it acts as a pop-up itself; each top-level line becomes
    // one of its children.
    MenuNode root;
    // The chain of open pop-ups; stack[d] takes the items of indent d.
    QList<MenuNode *> stack{&root};
    // SkipEmptyParts drops the empty first and last lines that the raw literals' opening and
    // closing newlines produce.
    const QStringList lines = QString::fromUtf8(resource).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        // Only spaces count as indent; a tab would become part of the item's text.
        const qsizetype indent =
            std::find_if(line.begin(), line.end(), [](QChar c) { return c != u' '; }) - line.begin();
        // Integer division, so 4 spaces give depth 2 and so do 5.
        const int depth = int(indent / 2);
        // A line can be at most one level below the deepest open pop-up. A line at depth 2 that
        // follows the command "  Rename (Default)...|32861" finds only the root and "&File" on the
        // stack (size 2). It is skipped with a warning, because a command cannot hold items.
        if (depth >= stack.size()) {
            qWarning("menu resource: line '%s' is indented too deeply", qPrintable(line));
            continue;
        }
        // Closes every pop-up deeper than this line. stack.last() then takes items of this depth.
        stack.resize(depth + 1);
        MenuNode node;
        const QString item = line.mid(indent);
        // The last '|' is taken, so a text may contain '|' itself; only what follows the last one
        // is read as the id.
        const qsizetype bar = item.lastIndexOf(QLatin1Char('|'));
        if (item == QLatin1String("-")) {
            node.separator = true;
        } else if (bar >= 0) {
            node.text = item.left(bar);
            // toUInt gives 0 for a suffix that is not a number, and a node with id 0 that is not a
            // separator counts as a pop-up.
            node.id = item.mid(bar + 1).toUInt();
        } else {
            node.text = item;
        }
        // The raw literals hold a backslash followed by 't', not a tab. "Play\tCtrl+Space" becomes
        // "Play", a real tab, then "Ctrl+Space".
        node.text.replace(QLatin1String("\\t"), QLatin1String("\t"));
        // A pointer taken from a parent's children list stays valid until that list is appended to
        // again. Such an append only happens for a later line at the same depth, and resize has
        // already dropped the pointer by then.
        MenuNode *parent = stack.last();
        parent->children.append(node);
        // The stack points at the copy stored in the parent's list, not at the local node, which
        // dies at the end of this pass.
        if (node.isPopup())
            stack.append(&parent->children.last());
    }
    return root;
}

// Depth-first search that returns the first match in document order. Pop-ups and the root all
// carry id 0, so asking for 0 returns the node passed in.
const MenuNode *findText(const MenuNode &node, uint32_t id)
{
    if (node.id == id)
        return &node;
    for (const MenuNode &child : node.children) {
        if (const MenuNode *found = findText(child, id))
            return found;
    }
    return nullptr;
}

} // namespace

// A view of the static array, valid for the whole run.
std::span<const uint32_t> dispatchIds()
{
    return kDispatchIds;
}

bool isDispatchId(uint32_t id)
{
    return std::find(std::begin(kDispatchIds), std::end(kDispatchIds), id) != std::end(kDispatchIds);
}

// Returns an empty list for an id that has no entry. Texts are split on "; " exactly: "Ctrl+F6;
// Alt+F6" gives two sequences, Ctrl+F6 first. PortableText reads the English key names the table
// uses.
QList<QKeySequence> accelerators(uint32_t id)
{
    for (const Accelerator &accelerator : kAccelerators) {
        if (accelerator.id != id)
            continue;
        QList<QKeySequence> keys;
        for (const QString &key : QString::fromLatin1(accelerator.keys).split(QLatin1String("; ")))
            keys << QKeySequence(key, QKeySequence::PortableText);
        return keys;
    }
    return {};
}

// Parsed once on the first call; C++ makes that first initialization thread-safe, and the
// reference stays valid until exit.
const MenuNode &mainMenu()
{
    static const MenuNode menu = parseMenu(kMainMenu);
    return menu;
}

const MenuNode &contextMenu()
{
    static const MenuNode menu = parseMenu(kContextMenu);
    return menu;
}

// The returned text is the menu text as written, including '&' mnemonics and the tab plus key
// suffix. 32878 appears under both Edit and Tools; the Edit item is found first.
QString commandText(uint32_t id)
{
    for (const MenuNode *menu : {&mainMenu(), &contextMenu()}) {
        if (const MenuNode *node = findText(*menu, id))
            return node->text;
    }
    // Toolbar labels are used only for ids that neither menu holds.
    if (const ToolbarButtons::Button *button = ToolbarButtons::find(id))
        return QString::fromLatin1(button->label);
    // The last fallback: two ids with fixed texts, and an empty QString for any other id.
    switch (id) {
    case 32915:
        return QStringLiteral("Organize Presets...");
    case kEditPaste:
        return QStringLiteral("Paste Picture");
    default:
        return QString();
    }
}

} // namespace CommandTable
