#pragma once

#include "platform/process/HookTable.h"
#include "settings/Preset.h"
#include "settings/VarMap.h"

#include <QString>

#include <functional>

class QMainWindow;
class QWidget;

namespace Presets {

// What the presets panels ask of the frame and of tools built elsewhere. The frame fills it
// once at start-up; a part left empty means the feature is not there (see each part). UI thread.
struct PanelServices {
    // Whether files are selected in the tag editor (empty: none are).
    std::function<bool()> filesSelected;
    // The status bar's prompt, the balloon tip, and the file list's preview of a node (a null
    // node stops it).
    std::function<void(const QString &)> setStatusText;
    std::function<void(const QString &)> showBalloon;
    std::function<void(const PPtr &)> previewPreset;
    // The favourites' "Add Opened Folders To Favorites".
    std::function<void()> addOpenedFoldersToFavorites;
    // A Yes/No question; empty: a message box of the organizer's own.
    std::function<bool(QWidget *parent, const QString &text)> askYesNo;
    // Where the "Set Default Rename Expression" command writes, and the panels keep their
    // places; empty: the program's settings.
    Settings::RootPtr settings;

    // Every member once (HookTable): the start-up must fill the required ones.
    static constexpr auto table()
    {
        using namespace HookTable;
        // One entry a line, so that a new member's entry merges as a line of its own.
        // clang-format off
        return list<PanelServices>(
            required("filesSelected", &PanelServices::filesSelected),
            required("setStatusText", &PanelServices::setStatusText),
            required("showBalloon", &PanelServices::showBalloon),
            required("previewPreset", &PanelServices::previewPreset),
            required("addOpenedFoldersToFavorites", &PanelServices::addOpenedFoldersToFavorites),
            optional("askYesNo", &PanelServices::askYesNo),
            optional("settings", &PanelServices::settings));
        // clang-format on
    }
};

void SetPanelServices(PanelServices services);
const PanelServices &GetPanelServices();
Settings::RootPtr PanelSettings();

// The preset editor on a node (false: cancelled), registered by the editor's layer. Until one
// is, new nodes are inserted without it and Edit does nothing.
using PresetEditor = std::function<bool(QWidget *parent, const PPtr &node)>;
void SetPresetEditor(PresetEditor editor);
const PresetEditor &GetPresetEditor();
// Makes the macro output and macro form windows exist once the panels are restored; registered
// by the macro forms' layer.
void SetMacroFormMaker(std::function<void()> maker);
bool HasMacroFormMaker(); // the start-up check
void MakeMacroForm();

} // namespace Presets
