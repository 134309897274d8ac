#pragma once

#include "settings/Preset.h"

#include <QString>

#include <functional>

namespace Presets {

// The prefix of a Set Attribute node's action text: "Rename to: ", "Move to: " or
// "Move+Rename to: " on the file name, by what the expression names; else "Set <name> to: ".
QString GetSetAttributePrefix(int attribute, const QString &expression);

// The display name of an attribute row; empty outside the table.
QString AttributeDisplayName(int attribute);

// The preset editor's layout for a kind of node.
enum EditorTemplate : int {
    EditorExpression = 183, // Set Attribute, Parse Attribute, Output
    EditorGeneral = 184,
    EditorCondition = 185, // If
    EditorTool = 186,      // the tool presets
    EditorBookmark = 194,
    EditorForm = 213,
};
int GetEditorTemplate(const PPtr &node);

// A description made fit for the one-line status bar: carriage returns go, line feeds become
// blanks.
QString StatusLineOf(QString text);

// The tools whose settings records live in other layers (the playlist generator, the converter
// and the ripper) describe a preset's settings text through this, registered at start-up; until
// then their presets describe nothing beyond their heading. Appends to `text`.
using ToolDescriber = std::function<void(uint32_t type, const QString &parameters, QString &text)>;
void SetToolDescriber(ToolDescriber describer);
bool HasToolDescriber(); // the start-up check

} // namespace Presets
