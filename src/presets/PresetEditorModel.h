#pragma once

#include "presets/PresetDescriptions.h"
#include "settings/Preset.h"

#include <QString>

namespace Presets {

// What the preset editor decides without widgets: the title of a layout, the field OK requires,
// and how OK changes the edited node.
namespace PresetEditorModel {

// The dialog's title for a layout (GetEditorTemplate).
QString TitleOf(EditorTemplate layout);

// The label of the field OK requires for a kind of node ("Expression", "Path", "Name"), or
// empty when none is.
QString RequiredField(uint32_t type);
// The message OK shows when the required field is empty ("Expression must not be empty"), or
// empty when OK may go on.
QString CheckRequired(uint32_t type, const QString &name, const QString &expression);

// The fields the editor edits.
struct Values {
    uint32_t type = 0;
    uint32_t flags = 0;
    int field = 0;
    QString name;
    QString comment;
    QString expression;
};
Values ValuesOf(const Preset &node);

enum class Mode { Full, NamesOnly };
// Copies the edited values into `node` under the tree's exclusive lock (its children stay),
// then drops its payload and built-in mark. In names-only mode only the name and comment change.
void ApplyEdit(Preset &node, const Values &values, Mode mode);

} // namespace PresetEditorModel
} // namespace Presets
