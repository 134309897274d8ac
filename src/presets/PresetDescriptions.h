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

// The preset editor's layout for a kind of node, by the number of its dialog template.
enum class EditorTemplate : int {
    Expression = 183, // Set Attribute, Parse Attribute, Output
    General = 184,    // name and comment only
    Condition = 185,  // If
    Tool = 186,       // a tool preset: its settings are edited in the tool's own dialog
    Bookmark = 194,   // Folder and Playlist Bookmark
    Form = 213,       // the form designer
};
// The layout the preset editor shows `node` in; General for none.
EditorTemplate GetEditorTemplate(const PPtr &node);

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
