#pragma once

#include "MenuPresetMap.h"
#include "settings/Preset.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace Presets {

// The decisions of the presets organizer, without widgets: what may be applied, edited,
// renamed, deleted and inserted where, where new and dropped nodes go, and the edits its
// commands make. Every edit takes the tree lock (TreeLock()), so a worker running a node reads
// either the old or the new fields, never a half-made change. UI thread.

// The commands of the organizer: tool-bar buttons, menu items and the insert menu's kinds.
enum OrganizerCommand : int {
    CmdApply = 1,
    CmdEdit = 3,
    CmdDelete = 4,
    CmdRename = 5,
    CmdDuplicate = 6,
    CmdSetDefaultRename = 7,
    CmdSkipTask = 8,
    CmdMacroConfirmation = 9,
    CmdInsert = 10,
    CmdNewFolder = 11,
    CmdNewMacro = 12,
    CmdNewIf = 13,
    CmdNewFavoriteGroup = 15,
    CmdAddOpenedFolders = 16,
    CmdNewPlaylistBookmark = 18,
    CmdNewFolderBookmark = 19,
    CmdNewRename = 20,
    CmdNewParseFileName = 21,
    CmdNewEditAttribute = 22,
    CmdNewParseAttribute = 23,
    CmdNewUpdate = 24,
    CmdMarkerClear = 40,
    CmdMarkerLast = 50,
    CmdNewOutput = 51,
    CmdNewStopMacro = 52,
    CmdNewForm = 53,
};

// The setting the "Set Default Rename Expression" command writes.
constexpr uint32_t kDefaultRenameSetting = SettingIds::RenameExpression.id;

// Apply: a node that is no container, on selected files, or a bookmark or group without them.
bool CanApplyNode(const PPtr &node, bool filesSelected);
// Not Utility or Marker steps, category folders, roots.
bool CanEditNode(const PPtr &node);
bool CanRenameNode(const PPtr &node);
// A category folder or a root: never deleted, duplicated or dragged.
bool IsFixedFolder(const PPtr &node);
// Kinds whose label is their name: an empty new name keeps the old one.
bool NodeNeedsName(const PPtr &node);
// Whether `parent` takes a new child of this type on this attribute row; `flags` 0 for any
// folder, else the category key a folder carries.
bool CanInsertType(const PPtr &parent, uint32_t type, int attribute, uint32_t flags);
bool CanInsertNode(const PPtr &parent, const PPtr &node);
// Whether a node offers the Insert command for new children of its own.
bool OffersInsert(const PPtr &node);

// Where a node goes: under `parent`, behind `after` (empty: last; the parent itself: first).
struct Placement {
    PPtr parent;
    PPtr after;
};

// The node a command of the insert menu makes, before it is placed; null for other commands.
// `favorites` tells the panel (its Macro item is the same command).
struct NewNodeKind {
    uint32_t type = 0;
    uint32_t flags = 0;
    int attribute = 0;
    QString name;
    QString expression;
    bool opensEditor = false;
};
std::optional<NewNodeKind> NewNodeFor(int command);
PPtr MakeNewNode(const NewNodeKind &kind);

// Where a new node made on `node` goes: beside a leaf, the "Presets & Macros" root or an
// "Other Presets" folder (under their parent, right after them), else last inside `node`. No
// place for a node without a parent in those cases.
std::optional<Placement> NewNodePlace(const PPtr &node, const PPtr &parentOfNode);

// The drag rule: the place a dragged node would be dropped at, from what is under the pointer.
struct DropHit {
    PPtr node;                         // the node under the pointer
    PPtr parent;                       // its parent, empty for a root
    bool rightOfLabel = false;         // in the blank right of the item's label
    bool expandedWithChildren = false; // the item is open and shows children
    bool insideDragged = false;        // the item is the dragged one or inside it
};
std::optional<Placement> DropTargetFor(const DropHit &hit, const PPtr &dragged);
// The drop: a copy (Ctrl) or a move of `dragged` from under `from` to the place; the node now
// there (the copy, or `dragged`), or empty when nothing changed.
PPtr DropNode(const PPtr &dragged, const PPtr &from, const Placement &place, bool copy);

// A label edit's text applied to a node under `parent`: trimmed; empty keeps the name of a node
// that needs one; a name a sibling has gets " (2)", " (3)"... True when the name changed.
bool RenameNode(const PPtr &parent, const PPtr &node, const QString &text);

// What Delete does for a node: refused for roots and fixed folders; steps without an editor go
// without a question.
enum class DeleteCheck { Refused, Ask, NoQuestion };
DeleteCheck CheckDelete(const PPtr &node, const PPtr &parent);
// Removes the node from its parent unless CheckDelete refuses it (`confirmed` stands for the
// user's Yes where one is asked). True when it went.
bool DeleteNode(const PPtr &node, const PPtr &parent, const PPtr &root, bool confirmed);

// Duplicate: a copy without the built-in mark at the end of the parent, its name made unique.
PPtr DuplicateNode(const PPtr &node, const PPtr &parent);

// The flag commands: flip "commented out" (dropping the built-in mark), flip "runs without
// asking" of a Macro or If, set a Marker's value.
void ToggleSkipped(const PPtr &node);
void ToggleNoConfirmation(const PPtr &node);
void SetMarkerValue(const PPtr &node, int marker);

// The insert menu of a target node, without widgets: the Presets & Macros panel lists what
// may go there; the Favorites panel always lists its four kinds, greyed where not allowed.
QList<PresetMenuItem> BuildInsertMenu(const PPtr &target, bool favorites);

// The panel windows: where a panel without a stored place floats (right of the main window,
// the second one lower), and a stored place moved back onto the desktop.
QRect DefaultPanelRect(const QRect &mainWindow, int index);
QRect KeepOnDesktop(QRect rect, const QRect &desktop);
Settings::Rect ToSettingsRect(const QRect &rect);
QRect FromSettingsRect(const Settings::Rect &rect);

} // namespace Presets
