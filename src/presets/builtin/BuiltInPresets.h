#pragma once

#include "settings/Preset.h"

namespace Presets {

class PresetTrees;

// The content the program ships in its two preset trees. Each builder appends its nodes at the
// tail of the folder it is given, in the shipped order; run on the UI thread, with the seeding
// flag on while "Presets & Macros" is filled so that every node is marked built-in.

// Fills the category folders of "Presets & Macros" (found, or made, through `trees`), in order:
// rename, file-name parsing, attribute presets, macros, then converter, ripper, playlist
// generator and find-and-replace presets. Items go after what a folder already holds.
void InstallBuiltInPresets(PresetTrees &trees, const PPtr &root);
void AddBuiltInRenamePresets(const PPtr &folder);
void AddBuiltInParseFilenamePresets(const PPtr &folder);
void AddBuiltInEditAttributePresets(const PPtr &folder);
void AddBuiltInMacros(const PPtr &folder);
// The tool presets: converter (`mode` 0) or ripper (1) encode presets, playlist generator and
// find-and-replace presets, each from its tool's own list of built-ins.
void AddBuiltInEncodePresets(const PPtr &folder, int mode);
void AddBuiltInGeneratorPresets(const PPtr &folder);
void AddBuiltInFindReplacePresets(const PPtr &folder);

// Appends the "My Music" folder bookmark to the Favorites root: the user's music folder, made
// when it does not exist yet, so that the bookmark leads somewhere.
void AddDefaultFavorites(const PPtr &root);

// Hands the two installers above to the preset trees; call once at start-up, before the trees
// are first made.
void RegisterBuiltInPresets();

} // namespace Presets
