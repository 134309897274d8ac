/*
 * Implements the preset tree nodes: inserting children with unique sibling names, deep copies,
 * lazily built payloads tagged by kind and revision, storing to and reading from the settings
 * archive, and tree-wide searches, removals, moves and pruning of built-ins. Public operations
 * take TreeLock(): exclusively for edits and loads, shared for snapshots, payload reads, searches
 * and storing. The *Locked helpers assume the caller already holds it. A payload builder calls
 * snapshot() for the fields and their revision, builds without the lock, then calls
 * storePayload(), which keeps the result only if no edit bumped the revision meanwhile. Recursive
 * walks are bounded by kMaxDepth, and loading is iterative with a node cap.
 */
#include "Preset.h"

#include "Archive.h"

#include <QHash>
#include <QSet>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace Presets {

thread_local bool g_seedingDefaults = false;

namespace {
// Real trees are a few levels deep (folders, macros, Ifs inside them) and hold hundreds of
// nodes, thousands for a keen user. A stored tree beyond either bound is damaged or forged: it
// is read past and set aside, so that the rest of the settings still load.
constexpr int kMaxDepth = 256;
constexpr int kMaxNodes = 100000;

// A function-local static, so it exists on first use whatever the order of static initialisation;
// every record read and write consults it without a lock.
FieldKeywords &keywordTable()
{
    static FieldKeywords table;
    return table;
}

// For example, "Rock" and 3 give "Rock (3)".
QString numbered(const QString &base, int n)
{
    return base + QStringLiteral(" (%1)").arg(n);
}

// The first of base, "base (2)", "base (3)"... that `taken` lacks, trying numbers from `*next`
// on; `*next` is left past the number used, which stays right while names are only added.
QString firstFreeName(const QString &base, const QSet<QString> &taken, int *next)
{
    if (!taken.contains(base))
        return base;
    // Numbering starts at 2 even when `*next` is 0, as a fresh QHash entry in loadFrom is.
    // Example: taken {Rock, Rock (2)}, next 2: 2 is taken, 3 is free, so `*next` becomes 4 and
    // "Rock (3)" is returned.
    int n = std::max(*next, 2);
    while (taken.contains(numbered(base, n)))
        ++n;
    *next = n + 1;
    return numbered(base, n);
}

// What the record of a node that cannot be stored is replaced by.
void writeRecord(Settings::Archive &ar, const QString &name, const QString &comment,
                 const QString &expression, int field, uint32_t type, uint32_t flags, int32_t childCount)
{
    const FieldKeywords &keywords = keywordTable();
    ar.writeString(name);
    ar.writeString(comment);
    ar.writeString(expression);
    // A field of 0, or no registered mapping, stores an empty keyword, which reads back as no
    // attribute.
    ar.writeString(field != 0 && keywords.keywordOf ? keywords.keywordOf(field) : QString());
    ar.writeI32(int32_t(type));
    ar.writeU32(flags);
    ar.writeI32(childCount);
}

// One stored node in file order; the next childCount records are its direct children, each
// followed by its own branch (pre-order).
struct Record {
    QString name, comment, expression;
    int field = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    int32_t childCount = 0;
};

Record readRecord(Settings::Archive &ar)
{
    const FieldKeywords &keywords = keywordTable();
    Record r;
    r.name = ar.readString();
    r.comment = ar.readString();
    r.expression = ar.readString();
    const QString keyword = ar.readString();
    // An unknown keyword gets whatever rowOf returns for it, 0 by the table's contract, so the
    // node loses its attribute rather than failing to load.
    r.field = !keyword.isEmpty() && keywords.rowOf ? keywords.rowOf(keyword) : 0;
    r.type = uint32_t(ar.readI32());
    r.flags = ar.readU32();
    r.childCount = ar.readI32();
    return r;
}
} // namespace

void SetFieldKeywords(const FieldKeywords &keywords)
{
    keywordTable() = keywords;
}

std::shared_mutex &TreeLock()
{
    static std::shared_mutex lock;
    return lock;
}

// Worked cases: Set Attribute on row 8 gives 0x8000001 (KeyRename), Parse Attribute on row 8 gives
// KeyParseFileName, any other row gives 1|3 = KeyAttributes. Each bookmark type and
// TypeFavoriteGroup OR'd with KeyFavorites yields KeyFavorites itself; TypeMacro maps to itself,
// which equals KeyMacros.
uint32_t CategoryKeyOf(uint32_t type, int attribute)
{
    if (type == TypeSetAttribute || type == TypeParseAttribute)
        return attribute == 8 ? type | 0x8000000 : type | 3;
    if (type == TypeFolderBookmark || type == TypePlaylistBookmark || type == TypeFavoriteGroup)
        return type | KeyFavorites;
    return type;
}

QString CategoryFolderName(uint32_t key)
{
    switch (key) {
    case KeyRename:
        return QStringLiteral("Rename Presets");
    case KeyParseFileName:
        return QStringLiteral("Parse Filename Presets");
    case KeyAttributes:
        return QStringLiteral("Edit/Parse Attributes Presets");
    case KeyMacros:
        return QStringLiteral("Macros");
    case KeyOther:
        return QStringLiteral("Other Presets");
    case KeyConverter:
        return QStringLiteral("Audio Format Converter Presets");
    case KeyRipper:
        return QStringLiteral("CD Ripper Presets");
    case KeyGenerator:
        return QStringLiteral("Advanced Playlists Generator Presets");
    case KeyFindReplace:
        return QStringLiteral("Find And Replace Presets");
    default:
        return QString();
    }
}

// --- node

Preset::Fields Preset::snapshot(uint64_t *revision) const
{
    // The revision is read under the same lock as the fields, so it names exactly the state the
    // copy shows.
    std::shared_lock lock(TreeLock());
    if (revision)
        *revision = m_revision;
    return {m_name, m_comment, m_expression, m_field, m_type, m_flags, m_children};
}

// Empty names are exempt. The child itself is excluded from `taken`, so a child already in the
// list does not collide with its own name. The set is rebuilt on each call.
void Preset::MakeNameUnique(Preset &child) const
{
    if (child.m_name.isEmpty())
        return;
    QSet<QString> taken;
    for (const PPtr &sibling : m_children) {
        if (sibling && sibling.get() != &child)
            taken.insert(sibling->m_name);
    }
    int next = 2;
    child.m_name = firstFreeName(child.m_name, taken, &next);
}

void Preset::insertChildLocked(const PPtr &child, const PPtr &after)
{
    MakeNameUnique(*child);
    qsizetype at = 0;
    // Children [A, B, C] with `after` B: index 1, insert at 2. With `after` this node, or one not
    // found, `at` stays 0 (the head).
    if (after.isEmpty()) {
        at = m_children.size();
    } else if (after.get() != this) {
        const qsizetype index = m_children.indexOf(after);
        at = index >= 0 ? index + 1 : 0;
    }
    m_children.insert(at, child);
    // A folder added with no flags inherits the parent's category key bits, so it belongs to the
    // same category.
    if (child->isContainer() && child->m_flags == 0)
        child->m_flags = m_flags & ~kNotKeyBits;
    // Category folders and roots (FlagFixed) never get the built-in mark; removeUnchangedLocked
    // depends on that.
    if (g_seedingDefaults && !(child->m_flags & FlagFixed))
        child->m_flags |= FlagBuiltIn;
}

PPtr Preset::InsertChild(const PPtr &child, const PPtr &after)
{
    // Null and self-insertion are ignored without taking the lock.
    if (!child || child.get() == this)
        return child;
    std::unique_lock lock(TreeLock());
    insertChildLocked(child, after);
    return child;
}

PPtr Preset::AddChild(uint32_t type, const QString &name, const QString &expression, int field,
                      const QString &comment, uint32_t flags)
{
    // Appends at the tail; CreatePreset takes its arguments in a different order from this
    // function's.
    return InsertChild(CreatePreset(type, flags, expression, field, name, comment), PPtr());
}

// Reads without the lock, as only the UI thread writes. Null children are not copied, payloads are
// not copied, and each copy gets its own serial.
PPtr Preset::Clone(bool dropBuiltIn) const
{
    const uint32_t flags = dropBuiltIn ? m_flags & ~uint32_t(FlagBuiltIn) : m_flags;
    PPtr copy = CreatePreset(m_type, flags, m_expression, m_field, m_name, m_comment);
    for (const PPtr &child : m_children) {
        if (child)
            copy->m_children.append(child->Clone(dropBuiltIn));
    }
    return copy;
}

void Preset::resetPayloadLocked()
{
    m_payload.reset();
    m_payloadKind = 0;
    // Bumping the revision makes storePayload reject any payload built from a snapshot taken
    // before this edit.
    ++m_revision;
    // An edited node no longer counts as an unchanged built-in for RemoveUnchangedBuiltIns.
    m_flags &= ~uint32_t(FlagBuiltIn);
}

std::shared_ptr<void> Preset::payload(int kind) const
{
    std::shared_lock lock(TreeLock());
    // A payload of another kind reads as null, so the caller builds its own.
    return m_payloadKind == kind ? m_payload : nullptr;
}

std::shared_ptr<void> Preset::storePayload(int kind, std::shared_ptr<void> built, uint64_t revision)
{
    std::unique_lock lock(TreeLock());
    if (m_payload) // another thread was first, or the node changed kind since the build began
        return m_payloadKind == kind ? m_payload : built;
    // Example: a builder snapshots at revision 5, the UI edits (revision 6), and the store at 5 is
    // dropped. The caller still uses its build; the next getter builds again.
    if (revision == m_revision) {
        m_payload = built;
        m_payloadKind = kind;
    }
    return built;
}

// --- stored record

void Preset::Serialize(Settings::Archive &ar)
{
    // Storing only reads, so a shared lock suffices; loading replaces fields and children, so it
    // takes the lock exclusively.
    if (ar.IsStoring()) {
        std::shared_lock lock(TreeLock());
        serializeAt(ar, 0);
        return;
    }
    std::unique_lock lock(TreeLock());
    loadFrom(ar);
}

void Preset::serializeAt(Settings::Archive &ar, int depth) const
{
    // Writing a tree deeper than the loader accepts throws rather than storing it.
    if (depth > kMaxDepth)
        throw Settings::ArchiveError("preset tree nested too deeply");
    writeRecord(ar, m_name, m_comment, m_expression, m_field, m_type, m_flags, int32_t(m_children.size()));
    for (const PPtr &child : m_children) {
        if (child)
            child->serializeAt(ar, depth + 1);
        else // keeps the stored count true; loads as a visible error rather than a gap
            writeRecord(ar, QString(), QString(), QStringLiteral("Unknown Error"), 0, TypeOutput, 0, 0);
    }
}

// Reads without recursion, so that no stored depth can exhaust the stack; each child is inserted
// as InsertChild would (unique names, folder flags), the names of a parent's children kept in a
// set so that thousands of equal names do not cost a rescan each.
void Preset::loadFrom(Settings::Archive &ar)
{
    const Record root = readRecord(ar);
    m_name = root.name;
    m_comment = root.comment;
    m_expression = root.expression;
    m_field = root.field;
    m_type = root.type;
    m_flags = root.flags;
    m_children.clear();
    m_payload.reset();
    m_payloadKind = 0;
    // Loading counts as an edit: the payload goes and the revision moves on.
    ++m_revision;

    // One frame per node whose child records are still owed; names and next numbers are kept per
    // parent.
    struct Frame {
        Preset *node; // null while reading past a branch that is set aside
        int32_t remaining;
        QSet<QString> names;
        QHash<QString, int> next;
    };
    std::vector<Frame> stack;
    stack.push_back({this, root.childCount, {}, {}});
    int nodes = 1;
    bool setAside = false;
    while (!stack.empty()) {
        // `top` is not used after a push_back in the same pass, since push_back may reallocate the
        // vector.
        Frame &top = stack.back();
        // A negative stored count is treated as zero children.
        if (top.remaining <= 0) {
            stack.pop_back();
            continue;
        }
        --top.remaining;
        Record r = readRecord(ar);
        ++nodes;
        // Once set, setAside stays on; the remaining records are still read, so the archive ends
        // up positioned after the whole tree.
        if (nodes > kMaxNodes || int(stack.size()) > kMaxDepth)
            setAside = true;
        if (setAside || !top.node) {
            // Skipped records still push a frame, so their stored children are consumed too.
            stack.push_back({nullptr, r.childCount, {}, {}});
            continue;
        }
        PPtr child = CreatePreset(r.type, r.flags, r.expression, r.field, r.name, r.comment);
        if (!child->m_name.isEmpty()) {
            // Three children named "X" load as "X", "X (2)" (next 0 becomes 2, then 3) and "X
            // (3)".
            int &next = top.next[child->m_name];
            child->m_name = firstFreeName(child->m_name, top.names, &next);
            top.names.insert(child->m_name);
        }
        top.node->m_children.append(child);
        // The same inheritance rule as insertChildLocked; the seeding mark is not applied here.
        if (child->isContainer() && child->m_flags == 0)
            child->m_flags = top.node->m_flags & ~kNotKeyBits;
        Preset *node = child.get();
        stack.push_back({node, r.childCount, {}, {}});
    }
    if (setAside) {
        qWarning("a stored preset tree holds more than %d nodes or %d levels; it is set aside", kMaxNodes,
                 kMaxDepth);
        // The whole tree, not just the excess, is replaced by an empty root with no children.
        m_name.clear();
        m_comment.clear();
        m_expression.clear();
        m_field = 0;
        m_type = 0;
        m_flags = 0;
        m_children.clear();
    }
}

// --- tree functions

uint64_t Preset::NextSerial()
{
    static std::atomic<uint64_t> next{1};
    // Relaxed ordering suffices because only uniqueness matters; starting at 1 means no node has
    // serial 0.
    return next.fetch_add(1, std::memory_order_relaxed);
}

void CreatePreset(PPtr &out, uint32_t type, uint32_t flags, const QString &expression, int field,
                  const QString &name, const QString &comment)
{
    out = CreatePreset(type, flags, expression, field, name, comment);
}

PPtr CreatePreset(uint32_t type, uint32_t flags, const QString &expression, int field, const QString &name,
                  const QString &comment)
{
    auto *node = new Preset;
    node->m_type = type;
    node->m_flags = flags;
    node->m_expression = expression;
    node->m_field = field;
    node->m_name = name;
    node->m_comment = comment;
    return PPtr(node);
}

namespace {
// Pre-order search; nodes below kMaxDepth are not searched. flagMask matches when any of its bits
// is set.
PPtr findLocked(const PPtr &tree, uint32_t type, uint32_t flagMask, const QString *name, int depth)
{
    if (!tree || depth > kMaxDepth)
        return {};
    const bool flagsMatch = flagMask == 0 || (tree->m_flags & flagMask) != 0;
    if (tree->m_type == type && flagsMatch && (!name || tree->m_name == *name))
        return tree;
    for (const PPtr &child : std::as_const(tree->m_children)) {
        PPtr found = findLocked(child, type, flagMask, name, depth + 1);
        if (found)
            return found;
    }
    return {};
}

PPtr findCategoryLocked(const PPtr &start, uint32_t key, int depth)
{
    if (!start || depth > kMaxDepth)
        return {};
    for (const PPtr &child : std::as_const(start->m_children)) {
        if (!child || child->m_type != TypeFolder)
            continue;
        // The key is compared with the built-in and fixed bits removed: FlagFixed|0x10000 matches
        // KeyMacros.
        if ((child->m_flags & ~kNotKeyBits) == key)
            return child;
        // Only folders marked FlagSearchInside are descended into; other folders are matched but
        // not searched.
        if (child->m_flags & FlagSearchInside) {
            if (PPtr found = findCategoryLocked(child, key, depth + 1))
                return found;
        }
    }
    return {};
}

// The parent of `node` inside `subtree`, or empty.
PPtr parentLocked(const PPtr &node, const PPtr &subtree, int depth)
{
    if (!subtree || depth > kMaxDepth)
        return {};
    for (const PPtr &child : std::as_const(subtree->m_children)) {
        if (child == node)
            return subtree;
        if (PPtr found = parentLocked(node, child, depth + 1))
            return found;
    }
    return {};
}
} // namespace

PPtr FindPreset(const PPtr &tree, uint32_t type, uint32_t flagMask, const QString *name)
{
    std::shared_lock lock(TreeLock());
    return findLocked(tree, type, flagMask, name, 0);
}

PPtr FindCategoryFolder(const PPtr &start, uint32_t key)
{
    std::shared_lock lock(TreeLock());
    return findCategoryLocked(start, key, 0);
}

bool RemoveFromTree(const PPtr &node, const PPtr &subtree)
{
    if (!node)
        return false;
    PPtr removed; // released after the lock: it may be the last pointer to a whole branch
    std::unique_lock lock(TreeLock());
    const PPtr parent = parentLocked(node, subtree, 0);
    if (!parent)
        return false;
    // The node is certain to be present: parentLocked just found it in this list under the same
    // lock.
    const qsizetype index = parent->m_children.indexOf(node);
    removed = parent->m_children.takeAt(index);
    if (!parent->isContainer())
        parent->m_flags &= ~uint32_t(FlagBuiltIn);
    return true;
}

bool MoveNode(const PPtr &node, const PPtr &from, const PPtr &newParent, const PPtr &after)
{
    // Removal and insertion take the lock separately; in between, the node is attached nowhere.
    if (!node || !newParent || !RemoveFromTree(node, from))
        return false;
    {
        std::unique_lock lock(TreeLock());
        if (!newParent->isContainer())
            newParent->m_flags &= ~uint32_t(FlagBuiltIn);
    }
    newParent->InsertChild(node, after);
    return true;
}

namespace {
// Returns true when every child of `parent` was removable. Removed children go into `removed`, so
// they are freed only after the caller drops the lock.
bool removeUnchangedLocked(Preset &parent, bool checkOnly, int depth, std::vector<PPtr> &removed)
{
    if (depth > kMaxDepth)
        return false;
    bool all = true;
    for (qsizetype i = 0; i < parent.m_children.size();) {
        const PPtr child = parent.m_children[i];
        bool removable = false;
        if (child) {
            const bool built = (child->m_flags & FlagBuiltIn) != 0;
            // The branch is walked even when the child itself was edited: a category folder
            // never carries the mark, yet the unchanged built-ins inside it must go.
            if (child->m_type == TypeMacro || child->m_type == TypeIf)
                removable = removeUnchangedLocked(*child, true, depth + 1, removed) && built;
            else if (!child->m_children.isEmpty())
                removable = removeUnchangedLocked(*child, checkOnly, depth + 1, removed) && built;
            else
                removable = built;
        }
        if (removable && !checkOnly) {
            removed.push_back(parent.m_children.takeAt(i));
            // Without ++i, because takeAt shifts the next child into slot i.
            continue;
        }
        // A null child counts as not removable, so `parent` is never reported as emptiable while
        // one is present.
        all = all && removable;
        ++i;
    }
    return all;
}
} // namespace

bool RemoveUnchangedBuiltIns(const PPtr &parent, bool checkOnly)
{
    // A null parent has nothing that must be kept.
    if (!parent)
        return true;
    std::vector<PPtr> removed; // released after the lock
    std::unique_lock lock(TreeLock());
    return removeUnchangedLocked(*parent, checkOnly, 0, removed);
}

} // namespace Presets
