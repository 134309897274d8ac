#pragma once

#include <cstdint>
#include <span>

namespace Presets::BuiltIn {

// One shipped preset, as data: the builders turn each row into a node. Texts are the program's
// own wording and stay as they are, spelling included.
struct PresetRow {
    uint32_t type;
    const char *keyword; // the attribute by its expression keyword, "" for none
    const char *name;
    const char *expression;
    const char *comment;
};

// One node of a shipped macro. Rows come in tree order: a row of depth 0 starts a macro, a row
// of depth d + 1 is a step of the last row of depth d before it.
struct MacroRow {
    int depth;
    uint32_t type;
    const char *keyword;
    const char *name;
    const char *expression;
    const char *comment;
    uint32_t flags;
};

std::span<const PresetRow> renamePresets();
std::span<const PresetRow> parseFilenamePresets();
std::span<const PresetRow> editAttributePresets();
std::span<const MacroRow> macros();

} // namespace Presets::BuiltIn
