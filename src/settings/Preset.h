#pragma once

#include "platform/memory/SmPtr.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <shared_mutex>

class CMediaDynamicString;
class CMediaFile;

namespace Settings {
class Archive;
}

namespace Presets {

class Preset;
using PPtr = SmPtr<Preset, 0>;
class FormAnswers;

// The kinds of node. A node whose type, read as a signed number, is Folder or more is a
// container; one whose type is Macro or more may hold steps.
enum PresetType : uint32_t {
    TypeSetAttribute = 0x1,
    TypeParseAttribute = 0x2,
    TypeUtility = 0x4,
    TypeFolderBookmark = 0x8,
    TypePlaylistBookmark = 0x10,
    TypeCopyTo = 0x20,
    TypeMoveTo = 0x40,
    TypeMarker = 0x80,
    TypeOutput = 0x100,
    TypeForm = 0x200,
    TypeGenerator = 0x1000,
    TypeFindReplace = 0x2000,
    TypeRipper = 0x4000,
    TypeConverter = 0x8000,
    TypeMacro = 0x10000,
    TypeIf = 0x20000,
    TypeFavoriteGroup = 0x40000,
    TypeFolder = 0x1000000,
    TypePresetsRoot = 0x10000000,
    TypeFavoritesRoot = 0x20000000,
};

enum PresetFlags : uint32_t {
    FlagBuiltIn = 0x80000000,      // inserted by the defaults and not edited since
    FlagCommentedOut = 0x40000000, // a macro skips this step
    FlagSearchInside = 0x4000000,  // category folders are also looked for inside this folder
    FlagFixed = 0x2000000,         // a category folder or a root
    // Macro and If: applied without asking first.
    FlagNoConfirmation = 0x800,
    // If: the operator in the low five bits, and its modifiers.
    IfOperatorMask = 0x1F,
    IfNot = 0x20,
    IfCaseSensitive = 0x40,
    IfElse = 0x80,
    // Utility: the lookup mode of the picture and lyrics steps.
    UtilityLookupNext = 0x80000,
    UtilityLookupPrevious = 0x40000,
    // Copy To, Move To: a menu's temporary item whose folder menu offers the parent folder too.
    FlagOfferParent = 0x1,
};

// The action of a Utility node: the low 16 bits of its flags.
constexpr uint32_t UtilitySave = 0;
constexpr uint32_t UtilityLowerCase = 0x1;
constexpr uint32_t UtilityTitleCase = 0x2;
constexpr uint32_t UtilitySentenceCase = 0x4;
constexpr uint32_t UtilityUpperCase = 0x8;
constexpr uint32_t UtilityRemoveFromList = 0x10;
constexpr uint32_t UtilityPolish = 0x20;
constexpr uint32_t UtilityStripTag = 0x40;
constexpr uint32_t UtilityPictureFromWeb = 0x80;
constexpr uint32_t UtilityLyricsFromWeb = 0x100;
constexpr uint32_t UtilityRecycle = 0x200;
constexpr uint32_t UtilityClearReadOnly = 0x400;
constexpr uint32_t UtilityStopMacro = 0x800;

// The operators of an If.
constexpr uint32_t IfEquals = 0;
constexpr uint32_t IfContains = 1;
constexpr uint32_t IfStartsWith = 2;
constexpr uint32_t IfEndsWith = 3;
constexpr uint32_t IfNumberEqual = 4;
constexpr uint32_t IfNumberAtLeast = 5;
constexpr uint32_t IfNumberGreater = 6;
constexpr uint32_t IfPreviousStep = 7;

// Category keys: a kind's category folder carries its key in its flags, with FlagFixed.
constexpr uint32_t KeyRename = 0x8000001;
constexpr uint32_t KeyParseFileName = 0x8000002;
constexpr uint32_t KeyAttributes = 3;
constexpr uint32_t KeyMacros = 0x10000;
constexpr uint32_t KeyOther = 0x4000000;
constexpr uint32_t KeyConverter = 0x8000;
constexpr uint32_t KeyRipper = 0x4000;
constexpr uint32_t KeyGenerator = 0x1000;
constexpr uint32_t KeyFindReplace = 0x2000;
constexpr uint32_t KeyFavorites = 0x40018;
// The flag bits a folder's category key does not use.
constexpr uint32_t kNotKeyBits = FlagBuiltIn | FlagFixed;

// The category key of a kind of node on an attribute row.
uint32_t CategoryKeyOf(uint32_t type, int attribute);
// The name of the category folder of a key; empty for a key without one.
QString CategoryFolderName(uint32_t key);

inline bool IsContainerType(uint32_t type)
{
    return int32_t(type) >= int32_t(TypeFolder);
}
inline bool MayHoldSteps(uint32_t type)
{
    return int32_t(type) >= int32_t(TypeMacro);
}

// Stored presets name their attribute by keyword, the attribute table by row. The table lives in
// a higher layer and registers this mapping at start-up, before the settings are loaded.
struct FieldKeywords {
    QString (*keywordOf)(int row) = nullptr;        // "" for none
    int (*rowOf)(const QString &keyword) = nullptr; // 0 for none or unknown
};
void SetFieldKeywords(const FieldKeywords &keywords);

// Guards every node's fields and children against the UI thread changing them while queue
// workers run the node. The UI thread is the only writer: it writes under the exclusive lock
// (the editing functions below take it) and reads without one; any other thread reads only
// through Preset::snapshot() and the payload getters, which take it shared. No other lock is
// taken while it is held, except the process-wide pointer lock of PPtr.
std::shared_mutex &TreeLock();

// While on, InsertChild marks what it inserts as built-in. On only on the thread that installs
// the default presets, and only while it does.
extern thread_local bool g_seedingDefaults;

// What a run reports: 0 nothing done, 1 done, 2 failed or skipped, 4 stop the macro for this
// file; an If whose condition held adds 8.
enum RunStatus : int {
    RunNothing = 0,
    RunDone = 1,
    RunFailed = 2,
    RunStop = 4,
    RunIfHeld = 8,
};

// One node of the preset trees: a preset, macro, macro step, folder, bookmark or root.
// Children are held by PPtr only, so dropping the last pointer to a node frees its branch. A
// queue worker may run a node while the UI thread edits it: see TreeLock(). The lazily built
// payload (a compiled expression, a macro's form answers) is shared: a run keeps the one it
// took even when an edit replaces it, so nothing a worker uses is freed under it.
class Preset {
public:
    Preset() = default;
    virtual ~Preset() = default;
    Preset(const Preset &) = delete;
    Preset &operator=(const Preset &) = delete;

    QString m_name;
    QString m_comment;
    QString m_expression;
    int m_field = 0; // attribute row, 0 for none
    uint32_t m_type = 0;
    uint32_t m_flags = 0;
    QList<PPtr> m_children;

    // What a worker reads of a node: a copy taken under the shared tree lock. The children list
    // is a copy too, so a run walks the steps the macro had when the run reached it.
    struct Fields {
        QString name;
        QString comment;
        QString expression;
        int field = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        QList<PPtr> children;
    };
    // `revision`, if given, receives the payload revision the copy belongs to.
    Fields snapshot(uint64_t *revision = nullptr) const;

    bool isContainer() const { return IsContainerType(m_type); }
    // A number no other node of this run of the program has, for keys that must not outlive
    // the node (an address can be reused once the node is freed). Any thread.
    uint64_t serial() const { return m_serial; }

    // --- tree operations; UI thread
    // Inserts `child` at the head when `after` is this node or no child of it, behind `after`
    // when it is a child, at the tail when `after` is empty. A named child is renamed "name (2)",
    // "name (3)"... while a sibling has its name. A container inserted with flags 0 takes this
    // node's flags without the built-in and fixed bits. Returns `child`.
    PPtr InsertChild(const PPtr &child, const PPtr &after);
    PPtr AddChild(uint32_t type, const QString &name, const QString &expression, int field,
                  const QString &comment, uint32_t flags);
    // A deep copy without payloads; `dropBuiltIn` clears the built-in mark on every copied node.
    PPtr Clone(bool dropBuiltIn) const;
    // Renames `child` while another child of this node has its name (case-sensitive).
    void MakeNameUnique(Preset &child) const;
    // Applies an edit of the node's fields under the exclusive lock, then drops the payload (the
    // next getter builds it again from the fields) and the built-in mark.
    template <class Fn> void Edit(Fn &&edit)
    {
        std::unique_lock lock(TreeLock());
        edit(*this);
        resetPayloadLocked();
    }

    // --- payload: a type-erased shared object, tagged with its kind (the presets layer's own
    // numbers), which the presets layer's getters build on first use and cast back.
    // The payload of this kind, or null.
    std::shared_ptr<void> payload(int kind) const;
    // Stores a payload built from the fields as they were at `revision` (of snapshot()); one
    // built before an edit, or while a payload of another kind is held, is not stored. Returns
    // the payload of this kind in force afterwards (`built` when it was not stored).
    std::shared_ptr<void> storePayload(int kind, std::shared_ptr<void> built, uint64_t revision);
    // The typed getters, defined by the presets layer: the compiled expression of a Set
    // Attribute, Parse Attribute or Output node (null for other kinds), a macro's form answers.
    std::shared_ptr<const CMediaDynamicString> GetExpression() const;
    std::shared_ptr<FormAnswers> GetFormAnswers() const;

    // --- running; defined by the presets layer (src/presets), which alone calls them
    // The user's apply of the node, on the UI thread.
    void Apply(const PPtr &self);
    // One run for one file (or none) on the calling thread; `top` is the node that was queued.
    RunStatus Run(const PPtr &self, CMediaFile *file, const PPtr &top);
    bool TestCondition(CMediaFile *file) const;

    // --- descriptions; defined by the presets layer. Each call builds its text anew from the
    // fields (taken as a snapshot), so any thread may ask.
    // The one-line text a node without a name is shown by.
    QString GetActionText() const;
    // The name, else the action text.
    QString GetLabel() const;
    // Empties `text` and writes what the node is and holds; `withHeading` adds the tool heading
    // and the comment.
    void GetDetails(QString &text, bool withHeading) const;
    // Empties `text` and writes what applying the node does to the selected files; true when
    // there is anything to say.
    bool GetConfirmationText(QString &text) const;
    // Appends one indented line per step (2 * depth blanks), sharing `remaining` lines with the
    // whole walk; commented-out steps and the steps of a container named "..." are left out.
    void AppendStepList(QString &text, int depth, int &remaining) const;

    // Stores the branch in the settings archive, or reads it back. The field order is the
    // settings file's format: keep it when adding fields.
    void Serialize(Settings::Archive &ar);

private:
    void serializeAt(Settings::Archive &ar, int depth) const;
    void loadFrom(Settings::Archive &ar);
    void insertChildLocked(const PPtr &child, const PPtr &after);
    void resetPayloadLocked();
    static uint64_t NextSerial();

    const uint64_t m_serial = NextSerial();
    std::shared_ptr<void> m_payload; // guarded by TreeLock()
    int m_payloadKind = 0;           // guarded by TreeLock()
    uint64_t m_revision = 0;         // bumped by every edit; guarded by TreeLock()
};

// A new unattached node with one reference.
void CreatePreset(PPtr &out, uint32_t type, uint32_t flags, const QString &expression, int field,
                  const QString &name, const QString &comment);
PPtr CreatePreset(uint32_t type, uint32_t flags, const QString &expression, int field, const QString &name,
                  const QString &comment);

// The first node of `tree`, itself first and then each child's branch in order, of this type,
// with a flag of `flagMask` set (0 takes any) and, if given, this exact name; empty if none.
// Any thread.
PPtr FindPreset(const PPtr &tree, uint32_t type, uint32_t flagMask, const QString *name = nullptr);

// The category folder of `key` among the children of `start`, looking inside folders that carry
// FlagSearchInside; empty if none.
PPtr FindCategoryFolder(const PPtr &start, uint32_t key);

// Unlinks `node` from its parent inside `subtree`; a parent that is no container loses its
// built-in mark. False when the node is not in the subtree.
bool RemoveFromTree(const PPtr &node, const PPtr &subtree);
// Moves `node` from inside `from` under `newParent` (see InsertChild for `after`); a new parent
// that is no container loses its built-in mark. False when the node was not found.
bool MoveNode(const PPtr &node, const PPtr &from, const PPtr &newParent, const PPtr &after);

// Removes from `parent` the built-in children no one edited: a macro or If only whole, other
// branches after their own unchanged built-ins went. With `checkOnly` nothing is removed.
// Returns whether every child was removable.
bool RemoveUnchangedBuiltIns(const PPtr &parent, bool checkOnly);

} // namespace Presets
