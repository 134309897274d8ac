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
    QString (*keywordOf)(int row) = nullptr;        // "" for none
    int (*rowOf)(const QString &keyword) = nullptr; // 0 for none or unknown
};
void SetFieldKeywords(const FieldKeywords &keywords);

// One node of the preset tree: a preset, macro, macro action, folder or bookmark. Children are
// held by PPtr only, so dropping the last pointer to a node frees its whole branch.
class Preset {
public:
    Preset() = default;
    virtual ~Preset() = default;

    QString m_name;
    QString m_comment;
    QString m_expression;
    int m_field = 0; // attribute row, 0 for none
    uint32_t m_type = 0;
    uint32_t m_flags = 0;
    QList<PPtr> m_children;

    // Stores the branch in the settings archive, or reads it back. The field order is the
    // settings file's format: keep it when adding fields.
    void Serialize(Settings::Archive &ar);

private:
    void serializeAt(Settings::Archive &ar, int depth);
};

// A new unattached node with one reference.
void CreatePreset(PPtr &out, uint32_t type, uint32_t flags, const QString &expression, int field,
                  const QString &name, const QString &comment);

// The first node of `tree`, itself first and then each child's branch in order, of this type,
// with a flag of `flagMask` set (0 takes any) and, if given, this exact name; empty if none.
PPtr FindPreset(const PPtr &tree, uint32_t type, uint32_t flagMask, const QString *name = nullptr);

} // namespace Presets
