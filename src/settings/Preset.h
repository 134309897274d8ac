#pragma once

#include "platform/SmPtr.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace Settings {
class Archive;
}

namespace Presets {

class Preset;
using PPtr = SmPtr<Preset, 0>;

// Stored presets name their attribute by keyword, the attribute table by row. The table lives in
// a higher layer and registers this mapping at start-up, before the settings are loaded.
struct FieldKeywords {
    QString (*keywordOf)(int row) = nullptr;   // "" for none
    int (*rowOf)(const QString &keyword) = nullptr; // 0 for none or unknown
};
void SetFieldKeywords(const FieldKeywords &keywords);

// One node of the preset tree: a preset, macro, macro action, folder or bookmark. The node owns
// its children through PPtr; the last release of a node releases its subtree.
class Preset {
public:
    Preset() = default;
    virtual ~Preset() = default;

    QString m_name;
    QString m_comment;
    QString m_expression;
    int m_field = 0;      // attribute row, 0 for none
    uint32_t m_type = 0;
    uint32_t m_flags = 0;
    QList<PPtr> m_children;

    // Writes or reads this node and its subtree, depth first: name, comment, expression,
    // attribute keyword, type, flags, child count, children.
    void Serialize(Settings::Archive &ar);

private:
    void serializeAt(Settings::Archive &ar, int depth);
};

// A new unattached node with one reference.
void CreatePreset(PPtr &out, uint32_t type, uint32_t flags, const QString &expression, int field,
                  const QString &name, const QString &comment);

// Depth-first search of `tree` (the root included) for the first node of `type` whose flags meet
// `flagMask` (0 accepts any) and, when `name` is given, whose name matches. Empty when none.
PPtr FindPreset(const PPtr &tree, uint32_t type, uint32_t flagMask, const QString *name = nullptr);

} // namespace Presets
