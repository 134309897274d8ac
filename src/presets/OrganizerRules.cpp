/*
 * Rules and actions of the preset tree's organizer: what a node allows (applying, editing,
 * renaming, deleting, taking a child of some type), how new nodes are made and placed, and how
 * drops, renames, deletions, duplicates and flag toggles are carried out. The Insert menu is built
 * from the same CanInsertType rules, and the panel geometry helpers sit at the end. Each node's
 * type, flags and attribute are read together as one Shape under the shared tree lock, while flag
 * toggles write under the exclusive lock. Structural changes go through the tree's own calls:
 * InsertChild, MoveNode, RemoveFromTree and Edit.
 */
#include "OrganizerRules.h"

#include "fields/Fields.h"

#include <mutex>

namespace Presets {

namespace {

// The category key bits of a folder's flags.
constexpr uint32_t kKeyMask = 0x7DFFFFFF;

// The three node values the rules need, copied in one locked read so that they agree with each
// other.
struct Shape {
    uint32_t type = 0;
    uint32_t flags = 0;
    int field = 0;
};

Shape shapeOf(const PPtr &node)
{
    std::shared_lock lock(TreeLock());
    return {node->m_type, node->m_flags, node->m_field};
}

bool isMacroOrIf(uint32_t type)
{
    return type == TypeMacro || type == TypeIf;
}

// Changes flags under the exclusive lock without dropping the payload: a flag a command flips
// is read by the macro interpreter from its snapshot, not compiled into anything.
template <class Fn> void editFlags(const PPtr &node, Fn &&edit)
{
    std::unique_lock lock(TreeLock());
    node->m_flags = edit(node->m_flags);
}

// Depth-first search for `node` in `branch`, the branch itself included; past 256 levels the
// search gives up and reports not found.
bool holds(const PPtr &branch, const Preset *node, int depth = 0)
{
    if (!branch || depth > 256)
        return false;
    if (branch.get() == node)
        return true;
    for (const PPtr &child : branch->snapshot().children) {
        if (holds(child, node, depth + 1))
            return true;
    }
    return false;
}

} // namespace

// Only nodes typed below TypeFolder can be applied; with no files selected, only those whose type
// carries the KeyFavorites bit.
bool CanApplyNode(const PPtr &node, bool filesSelected)
{
    if (!node)
        return false;
    const Shape s = shapeOf(node);
    return s.type < TypeFolder && (filesSelected || (s.type & KeyFavorites) != 0);
}

// Utilities, markers, the Favorites root and any node flagged FlagFixed are refused; every other
// node, folders included, may be edited, and the same answer decides renaming and whether deleting
// asks first.
bool CanEditNode(const PPtr &node)
{
    if (!node)
        return false;
    const Shape s = shapeOf(node);
    return s.type != TypeUtility && s.type != TypeMarker && !(s.flags & FlagFixed) &&
           s.type != TypeFavoritesRoot;
}

bool CanRenameNode(const PPtr &node)
{
    return CanEditNode(node);
}

// A folder-or-above type carrying FlagFixed; such nodes are never deleted or duplicated.
bool IsFixedFolder(const PPtr &node)
{
    if (!node)
        return false;
    const Shape s = shapeOf(node);
    return s.type >= TypeFolder && (s.flags & FlagFixed);
}

// The listed types must keep a nonempty name, so RenameNode refuses a blank text for them; other
// types may have their name cleared.
bool NodeNeedsName(const PPtr &node)
{
    if (!node)
        return false;
    switch (shapeOf(node).type) {
    case TypeForm:
    case TypeGenerator:
    case TypeFindReplace:
    case TypeRipper:
    case TypeConverter:
    case TypeMacro:
    case TypeFavoriteGroup:
    case TypeFolder:
        return true;
    default:
        return false;
    }
}

// Decides in two stages: first whether the parent's type is a container for the group `t` belongs
// to, the group chosen by the first mask in the chain that `t` matches, then, for folder parents,
// whether the category keys agree.
bool CanInsertType(const PPtr &parent, uint32_t t, int attribute, uint32_t f)
{
    if (!parent)
        return false;
    const Shape p = shapeOf(parent);
    const uint32_t b = p.type;
    const uint32_t d = p.flags;
    // A parent typed at or below 0xFFFF never takes children.
    if (b <= 0xFFFF)
        return false;
    bool group = false;
    if (t & 0x12003)
        group = (b & 0x1030000) != 0;
    else if (t & 0x20FE7)
        group = (b & 0x30000) != 0;
    else if (t & 0xF000)
        group = b == TypeFolder;
    else if (t >= TypePresetsRoot)
        group = false;
    else if (t >= TypeFolder)
        group = b >= TypeFolder;
    else
        group = b >= TypeMacro;
    if (!group)
        return false;
    // A parent above 0xFFFF but below TypeFolder takes anything of an accepted group without a
    // category check.
    if (b < TypeFolder)
        return true;
    // A non-folder child must match the folder's category key bits exactly, the key computed from
    // the child's type and attribute.
    if (t != TypeFolder)
        return (d & kKeyMask) == CategoryKeyOf(t, attribute);
    // A sub-folder is refused under the presets root and under search-inside folders; `f` of 0, as
    // BuildInsertMenu passes it, takes any folder key, otherwise the keys must be equal.
    if ((b & TypePresetsRoot) || (d & FlagSearchInside))
        return false;
    return f == 0 || (d & kKeyMask) == f;
}

// For a folder the node's key bits are passed as `f`; for other types CanInsertType does not read
// `f`, and the attribute comes from the node's field.
bool CanInsertNode(const PPtr &parent, const PPtr &node)
{
    if (!node)
        return false;
    const Shape s = shapeOf(node);
    return CanInsertType(parent, s.type, s.field, s.type == TypeFolder ? s.flags & kKeyMask : s.flags);
}

// Whether Insert is offered on the node: the same lower bound on the type as CanInsertType, with
// the presets root and search-inside folders left out.
bool OffersInsert(const PPtr &node)
{
    if (!node)
        return false;
    const Shape s = shapeOf(node);
    return s.type > 0xFFFF && s.type != TypePresetsRoot &&
           !(s.type == TypeFolder && (s.flags & FlagSearchInside));
}

// Maps an Insert-menu command to the node it makes; 25 to 39 are the ids BuildInsertMenu gives its
// utility and other-preset items, and a command from CmdMarkerClear to CmdMarkerLast makes a
// marker whose flags are its offset, 0 for Clear. Any other command gives none.
std::optional<NewNodeKind> NewNodeFor(int command)
{
    // Utility nodes differ only by their flags, which select the operation.
    const auto utility = [](uint32_t flags) { return NewNodeKind{TypeUtility, flags, 0, {}, {}, false}; };
    switch (command) {
    case CmdNewFolder:
        return NewNodeKind{TypeFolder, 0, 0, QStringLiteral("New Folder"), {}, false};
    case CmdNewMacro:
        return NewNodeKind{TypeMacro, 0, 0, QStringLiteral("New Macro"), {}, false};
    case CmdNewIf:
        return NewNodeKind{TypeIf, 0, FieldFileName, {}, {}, true};
    case CmdNewFavoriteGroup:
        return NewNodeKind{TypeFavoriteGroup, 0, 0, QStringLiteral("Multi-Favorite Group"), {}, false};
    case CmdNewPlaylistBookmark:
        return NewNodeKind{TypePlaylistBookmark, 0, 0, {}, {}, true};
    case CmdNewFolderBookmark:
        return NewNodeKind{TypeFolderBookmark, 0, 0, {}, {}, true};
    case CmdNewRename:
        return NewNodeKind{TypeSetAttribute, 0, FieldFileName, {}, {}, true};
    case CmdNewParseFileName:
        return NewNodeKind{TypeParseAttribute, 0, FieldFileName, {}, {}, true};
    case CmdNewEditAttribute:
        return NewNodeKind{TypeSetAttribute, 0, FieldTitle, {}, {}, true};
    case CmdNewParseAttribute: // any attribute but the file name will do; Title as Edit-Attribute
        return NewNodeKind{TypeParseAttribute, 0, FieldTitle, {}, {}, true};
    case CmdNewUpdate:
        return utility(UtilitySave);
    case 25:
        return utility(UtilityLowerCase);
    case 26:
        return utility(UtilityTitleCase);
    case 27:
        return utility(UtilitySentenceCase);
    case 28:
        return utility(UtilityUpperCase);
    case 29:
        return utility(UtilityRemoveFromList);
    case 30:
        return utility(UtilityPolish);
    case 31:
        return utility(UtilityStripTag);
    case 32:
        return utility(UtilityRecycle);
    case 33:
        return utility(UtilityLyricsFromWeb);
    case 34:
        return utility(UtilityPictureFromWeb);
    case 35:
        return utility(UtilityClearReadOnly);
    // The generator's settings with every value at its default are the empty text.
    case 36:
        return NewNodeKind{TypeGenerator, 0, 0, {}, {}, true};
    case 37:
        return NewNodeKind{TypeConverter, 0, 0, {}, {}, true};
    case 38:
        return NewNodeKind{TypeRipper, 0, 0, {}, {}, true};
    case 39:
        return NewNodeKind{TypeFindReplace, 0, 0, {}, {}, true};
    case CmdNewOutput:
        return NewNodeKind{TypeOutput, 0, FieldComment, {}, {}, true};
    case CmdNewStopMacro:
        return utility(UtilityStopMacro);
    case CmdNewForm:
        return NewNodeKind{TypeForm, 0, 0, QStringLiteral("Macro Form"), {}, true};
    default:
        if (command >= CmdMarkerClear && command <= CmdMarkerLast)
            return NewNodeKind{TypeMarker, uint32_t(command - CmdMarkerClear), 0, {}, {}, false};
        return std::nullopt;
    }
}

// The kind's expression goes to CreatePreset ahead of its attribute and name; the last argument is
// always empty.
PPtr MakeNewNode(const NewNodeKind &kind)
{
    return CreatePreset(kind.type, kind.flags, kind.expression, kind.attribute, kind.name, QString());
}

// Leaf presets (below TypeMacro), the presets root and search-inside folders take the new node
// beside them, after `node` under `parentOfNode`, and without that parent there is no place;
// macros and other containers take it inside, with no `after` node.
std::optional<Placement> NewNodePlace(const PPtr &node, const PPtr &parentOfNode)
{
    if (!node)
        return std::nullopt;
    const Shape s = shapeOf(node);
    const bool beside = s.type < TypeMacro || s.type == TypePresetsRoot ||
                        (s.type == TypeFolder && (s.flags & FlagSearchInside));
    if (!beside)
        return Placement{node, PPtr()};
    if (!parentOfNode)
        return std::nullopt;
    return Placement{parentOfNode, node};
}

// Tried in order: right of a label that is not expanded with children means beside it, then into
// the hit node as its first child, then beside it under its parent. A drop on the dragged node
// itself or within its own branch is refused.
std::optional<Placement> DropTargetFor(const DropHit &hit, const PPtr &dragged)
{
    if (!hit.node || !dragged || hit.node == dragged || hit.insideDragged)
        return std::nullopt;
    if (hit.rightOfLabel && hit.parent && !hit.expandedWithChildren && CanInsertNode(hit.parent, dragged))
        return Placement{hit.parent, hit.node};
    if (CanInsertNode(hit.node, dragged))
        return Placement{hit.node, hit.node}; // the parent itself as `after`: first child
    if (hit.parent && CanInsertNode(hit.parent, dragged))
        return Placement{hit.parent, hit.node};
    return std::nullopt;
}

PPtr DropNode(const PPtr &dragged, const PPtr &from, const Placement &place, bool copy)
{
    // A node moved into its own branch would hold itself.
    if (!dragged || !place.parent || (!copy && holds(dragged, place.parent.get())))
        return {};
    // A copy may go into the dragged node's own branch, since the clone is a new node; the
    // containment check applies to moves only.
    if (copy)
        return place.parent->InsertChild(dragged->Clone(true), place.after);
    if (place.after == dragged)
        return {}; // behind itself: where it is already
    // Gives the dragged node back only when MoveNode reports success.
    return MoveNode(dragged, from, place.parent, place.after) ? dragged : PPtr();
}

// True only when the name really changed and was written.
bool RenameNode(const PPtr &parent, const PPtr &node, const QString &text)
{
    if (!node || !CanRenameNode(node))
        return false;
    const QString name = text.trimmed();
    if (name.isEmpty() && NodeNeedsName(node))
        return false;
    // An unchanged name, after trimming, is no edit, so the node keeps its built-in mark.
    if (name == node->snapshot().name)
        return false;
    // The edit drops the built-in mark: a renamed built-in is the user's own and must survive
    // the next version's merge.
    node->Edit([&](Preset &p) {
        p.m_name = name;
        // Made unique among the parent's children only when a parent is given and the name is
        // nonempty, so the stored name can differ from `text`.
        if (parent && !name.isEmpty())
            parent->MakeNameUnique(p);
    });
    return true;
}

// Refused for a missing node or parent and for fixed folders; editable nodes need the user's
// confirmation, and the rest (utilities, markers, fixed nodes below TypeFolder, the Favorites
// root) are deleted without a question.
DeleteCheck CheckDelete(const PPtr &node, const PPtr &parent)
{
    if (!node || !parent || IsFixedFolder(node))
        return DeleteCheck::Refused;
    return CanEditNode(node) ? DeleteCheck::Ask : DeleteCheck::NoQuestion;
}

bool DeleteNode(const PPtr &node, const PPtr &parent, const PPtr &root, bool confirmed)
{
    switch (CheckDelete(node, parent)) {
    case DeleteCheck::Refused:
        return false;
    case DeleteCheck::Ask:
        if (!confirmed)
            return false;
        break;
    case DeleteCheck::NoQuestion:
        break;
    }
    // The node is removed from `root` when one is given, otherwise from `parent`.
    return RemoveFromTree(node, root ? root : parent);
}

PPtr DuplicateNode(const PPtr &node, const PPtr &parent)
{
    if (!node || !parent || IsFixedFolder(node))
        return {};
    // The clone goes in with a null `after`, wherever InsertChild places such a node.
    return parent->InsertChild(node->Clone(true), PPtr());
}

void ToggleSkipped(const PPtr &node)
{
    // Flips whether the step is skipped and, as renaming does, drops the built-in mark.
    if (node)
        editFlags(node, [](uint32_t f) { return (f ^ FlagCommentedOut) & ~uint32_t(FlagBuiltIn); });
}

void ToggleNoConfirmation(const PPtr &node)
{
    // Only macros and If nodes take the no-confirmation flag; any other node is left as it is.
    if (node && isMacroOrIf(shapeOf(node).type))
        editFlags(node, [](uint32_t f) { return f ^ FlagNoConfirmation; });
}

void SetMarkerValue(const PPtr &node, int marker)
{
    // A marker's whole flag word is its value; values outside 0 to 10 are ignored, 0 being Clear
    // as in NewNodeFor.
    if (node && shapeOf(node).type == TypeMarker && marker >= 0 && marker <= 10)
        editFlags(node, [marker](uint32_t) { return uint32_t(marker); });
}

namespace {

// Greyed instead of left out when `enabled` is false; the Favorites branch of the Insert menu
// relies on this.
PresetMenuItem command(const QString &text, int id, bool enabled = true)
{
    PresetMenuItem item;
    item.kind = enabled ? PresetMenuItem::Kind::Command : PresetMenuItem::Kind::Greyed;
    item.text = text;
    item.id = uint32_t(id);
    return item;
}

// Appends an item, with the separator asked for before it only when the menu has items
// already: a separator never opens a menu or doubles.
class LazyMenu {
public:
    void separator() { m_pending = true; }
    void add(const PresetMenuItem &item)
    {
        if (m_pending && !m_items.isEmpty()) {
            PresetMenuItem line;
            line.kind = PresetMenuItem::Kind::Separator;
            m_items.append(line);
        }
        m_pending = false;
        m_items.append(item);
    }
    // An empty sub-menu is dropped, and a separator asked for before it stays pending for the next
    // item.
    void addPopup(const QString &text, const QList<PresetMenuItem> &children)
    {
        if (children.isEmpty())
            return;
        PresetMenuItem popup;
        popup.kind = PresetMenuItem::Kind::Popup;
        popup.text = text;
        popup.children = children;
        add(popup);
    }
    QList<PresetMenuItem> items() const { return m_items; }

private:
    QList<PresetMenuItem> m_items;
    bool m_pending = false;
};

} // namespace

// In the Favorites tree the four items are always listed, greyed where not allowed; elsewhere
// items not allowed are left out, and sub-menus with nothing in them are not added. One
// TypeUtility check decides both File Operations and Utilities.
QList<PresetMenuItem> BuildInsertMenu(const PPtr &target, bool favorites)
{
    const auto may = [&target](uint32_t type, int attribute) {
        return CanInsertType(target, type, attribute, 0);
    };
    LazyMenu menu;
    if (favorites) {
        menu.add(command(QStringLiteral("Folder Group"), CmdNewFolder, may(TypeFolder, 0)));
        menu.add(
            command(QStringLiteral("Multi-Favorite Group"), CmdNewFavoriteGroup, may(TypeFavoriteGroup, 0)));
        menu.add(
            command(QStringLiteral("Folder Bookmark"), CmdNewFolderBookmark, may(TypeFolderBookmark, 0)));
        menu.add(command(QStringLiteral("Playlist Bookmark"), CmdNewPlaylistBookmark,
                         may(TypePlaylistBookmark, 0)));
        return menu.items();
    }
    if (may(TypeFolder, 0))
        menu.add(command(QStringLiteral("Folder Group"), CmdNewFolder));
    if (may(TypeMacro, 0)) {
        // Inside a macro or If the new macro is called a sub-macro; only the label differs.
        const bool inMacro = target && isMacroOrIf(shapeOf(target).type);
        menu.add(command(inMacro ? QStringLiteral("Sub-Macro") : QStringLiteral("Macro"), CmdNewMacro));
    }
    if (may(TypeIf, FieldFileName))
        menu.add(command(QStringLiteral("If (Condition)"), CmdNewIf));
    // Asked before the preset groups: it shows only when something was added above it and
    // something follows.
    menu.separator();
    QList<PresetMenuItem> presets;
    if (may(TypeSetAttribute, FieldFileName))
        presets << command(QStringLiteral("Rename"), CmdNewRename);
    if (may(TypeParseAttribute, FieldFileName))
        presets << command(QStringLiteral("Parse Filename"), CmdNewParseFileName);
    if (may(TypeSetAttribute, 0))
        presets << command(QStringLiteral("Edit-Attribute"), CmdNewEditAttribute);
    if (may(TypeParseAttribute, 0))
        presets << command(QStringLiteral("Parse-Attribute"), CmdNewParseAttribute);
    menu.addPopup(QStringLiteral("Presets"), presets);
    if (may(TypeUtility, 0)) {
        const QList<PresetMenuItem> caseItems = {
            command(QStringLiteral("Title Case"), 26), command(QStringLiteral("Sentence case"), 27),
            command(QStringLiteral("lower case"), 25), command(QStringLiteral("UPPER CASE"), 28)};
        PresetMenuItem changeCase;
        changeCase.kind = PresetMenuItem::Kind::Popup;
        changeCase.text = QStringLiteral("Change case");
        changeCase.children = caseItems;
        menu.addPopup(
            QStringLiteral("File Operations"),
            {command(QStringLiteral("Update"), CmdNewUpdate), command(QStringLiteral("Remove From List"), 29),
             command(QStringLiteral("Polish Basic Attributes"), 30), command(QStringLiteral("Strip Tag"), 31),
             command(QStringLiteral("Unset Read-Only flag"), 35),
             command(QStringLiteral("Delete to Recycle Bin"), 32),
             command(QStringLiteral("Get Lyrics from Web"), 33),
             command(QStringLiteral("Get Picture from Web"), 34), changeCase});
        PresetMenuItem markers;
        markers.kind = PresetMenuItem::Kind::Popup;
        markers.text = QStringLiteral("Marker");
        markers.children << command(QStringLiteral("Clear"), CmdMarkerClear);
        // Ten markers labelled A to J from the character code 0x40 plus their value, each bound to
        // CmdMarkerClear plus that value.
        for (int m = 1; m <= 10; ++m)
            markers.children << command(QString(QChar(char16_t(0x40 + m))), CmdMarkerClear + m);
        menu.addPopup(QStringLiteral("Utilities"),
                      {markers, command(QStringLiteral("Print message in Output Window"), CmdNewOutput),
                       command(QStringLiteral("Stop Macro"), CmdNewStopMacro),
                       command(QStringLiteral("Form"), CmdNewForm)});
    }
    QList<PresetMenuItem> other;
    if (may(TypeGenerator, 0))
        other << command(QStringLiteral("Advanced Playlist Generator Preset"), 36);
    if (may(TypeConverter, 0))
        other << command(QStringLiteral("Audio Format Converter Preset"), 37);
    if (may(TypeRipper, 0))
        other << command(QStringLiteral("CD Ripper Preset"), 38);
    if (may(TypeFindReplace, 0))
        other << command(QStringLiteral("Find And Replace Preset"), 39);
    menu.addPopup(QStringLiteral("Other Presets"), other);
    return menu.items();
}

// Example: a main window at x 100, y 100, width 800, with index 1, gives a panel at 900, 210,
// sized 160 by 320.
QRect DefaultPanelRect(const QRect &mainWindow, int index)
{
    // 160 wide and 320 high, just right of the main window and 50 below its top; each further
    // panel 60 lower, so that both stay visible.
    const int right = mainWindow.x() + mainWindow.width();
    return QRect(right, mainWindow.y() + 50 + 60 * index, 160, 320);
}

// Right and bottom are pulled in before left and top, so a rectangle larger than the desktop keeps
// its left and top edges on it. Example: desktop from x 0, width 1000, rect at x 950 width 160
// moves to x 840.
QRect KeepOnDesktop(QRect rect, const QRect &desktop)
{
    const int deskRight = desktop.x() + desktop.width();
    const int deskBottom = desktop.y() + desktop.height();
    if (rect.x() + rect.width() > deskRight)
        rect.moveLeft(deskRight - rect.width());
    if (rect.x() < desktop.x())
        rect.moveLeft(desktop.x());
    if (rect.y() + rect.height() > deskBottom)
        rect.moveTop(deskBottom - rect.height());
    if (rect.y() < desktop.y())
        rect.moveTop(desktop.y());
    return rect;
}

// Settings keep right and bottom as x plus width and y plus height: 10, 20 sized 30 by 40 becomes
// 10, 20, 40, 60, and FromSettingsRect subtracts to get it back.
Settings::Rect ToSettingsRect(const QRect &rect)
{
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

QRect FromSettingsRect(const Settings::Rect &rect)
{
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

} // namespace Presets
