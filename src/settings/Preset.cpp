#include "Preset.h"

#include "Archive.h"

namespace Presets {

namespace {
// A damaged settings file must not be able to recurse the loader off the stack; real trees are
// a few levels deep (folders, macros, their actions).
constexpr int kMaxDepth = 256;

FieldKeywords &keywordTable()
{
    static FieldKeywords table;
    return table;
}
} // namespace

void SetFieldKeywords(const FieldKeywords &keywords)
{
    keywordTable() = keywords;
}

void Preset::Serialize(Settings::Archive &ar)
{
    serializeAt(ar, 0);
}

void Preset::serializeAt(Settings::Archive &ar, int depth)
{
    if (depth > kMaxDepth)
        throw Settings::ArchiveError("preset tree nested too deeply");
    const FieldKeywords &keywords = keywordTable();
    if (ar.IsStoring()) {
        ar.writeString(m_name);
        ar.writeString(m_comment);
        ar.writeString(m_expression);
        ar.writeString(m_field != 0 && keywords.keywordOf ? keywords.keywordOf(m_field) : QString());
        ar.writeU32(m_type);
        ar.writeU32(m_flags);
        ar.writeU32(static_cast<uint32_t>(m_children.size()));
        for (const PPtr &child : std::as_const(m_children)) {
            if (child)
                child->serializeAt(ar, depth + 1);
            else
                Preset().serializeAt(ar, depth + 1); // keeps the stored count true
        }
        return;
    }
    m_name = ar.readString();
    m_comment = ar.readString();
    m_expression = ar.readString();
    const QString keyword = ar.readString();
    m_field = !keyword.isEmpty() && keywords.rowOf ? keywords.rowOf(keyword) : 0;
    m_type = ar.readU32();
    m_flags = ar.readU32();
    const uint32_t count = ar.readU32();
    m_children.clear();
    // Each child takes at least 19 bytes, so a damaged count runs out of data long before it
    // could exhaust memory; nothing is reserved up front.
    for (uint32_t i = 0; i < count; ++i) {
        PPtr child(new Preset);
        child->serializeAt(ar, depth + 1);
        m_children.append(child);
    }
}

void CreatePreset(PPtr &out, uint32_t type, uint32_t flags, const QString &expression, int field,
                  const QString &name, const QString &comment)
{
    auto *node = new Preset;
    node->m_type = type;
    node->m_flags = flags;
    node->m_expression = expression;
    node->m_field = field;
    node->m_name = name;
    node->m_comment = comment;
    out.Attach(node);
}

PPtr FindPreset(const PPtr &tree, uint32_t type, uint32_t flagMask, const QString *name)
{
    if (!tree)
        return {};
    const bool flagsMatch = flagMask == 0 || (tree->m_flags & flagMask) != 0;
    if (tree->m_type == type && flagsMatch && (!name || tree->m_name == *name))
        return tree;
    for (const PPtr &child : std::as_const(tree->m_children)) {
        PPtr found = FindPreset(child, type, flagMask, name);
        if (found)
            return found;
    }
    return {};
}

} // namespace Presets
