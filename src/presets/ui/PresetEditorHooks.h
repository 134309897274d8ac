#pragma once

#include "platform/process/HookTable.h"
#include "settings/Preset.h"

#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QMenu;
class QPoint;
class QWidget;

namespace Presets {

// The desktop's dialogs the editor asks through, the values of the hooks below until tests put
// their own in place.
namespace EditorDialogs {
// The folder dialog, starting at `current`; empty when cancelled.
QString chooseFolder(QWidget *parent, const QString &current);
// A warning box with OK.
void showMessage(QWidget *parent, const QString &text);
} // namespace EditorDialogs

// What the preset editor and the macro form window ask of features in other layers. Start-up
// registers them (the Expression Editor and the tool dialogs live above this layer); tests
// register fakes. Every unset member has a plain default, noted below; the dialogs hold the
// desktop's own from the start. UI thread only.
struct EditorHooks {
    // The Expression Editor on `text` for an attribute; true on OK with the result in `text`.
    // Unset: a one-line text prompt.
    std::function<bool(QWidget *parent, QString &text, int attribute, bool parseMode)> editExpression;
    // The playlist generator's dialog editing a preset's parameter text in place on OK.
    // Unset: the Edit button of a generator preset does nothing.
    std::function<std::unique_ptr<QDialog>(QString *parameters, QWidget *parent)> generatorDialog;
    // The converter's dialog (or, with `ripper`, the ripper's) editing a preset's parameter text
    // in place on OK. Unset: the Edit button of those presets does nothing.
    std::function<std::unique_ptr<QDialog>(QString *parameters, bool ripper, QWidget *parent)>
        converterDialog;
    // A tool preset's settings as readable lines (its description without heading and comment).
    // Unset: the parameter text itself.
    std::function<QString(const PPtr &node)> describeSettings;
    // The short text a Form step is known by when it has no name. Unset: "Form".
    std::function<QString(const PPtr &node)> shortText;
    // A folder for a Folder Bookmark, starting at `current`; empty when cancelled.
    std::function<QString(QWidget *parent, const QString &current)> chooseFolder =
        EditorDialogs::chooseFolder;
    // An attribute from the attribute menu at `where` (screen), `width` wide: tag attributes
    // only, or with `anyUsable` every attribute a value can be given; 0 for none. Unset: the
    // menu.
    std::function<int(QWidget *parent, const QPoint &where, int width, bool anyUsable)> chooseAttribute;
    // An OK box with an exclamation mark.
    std::function<void(QWidget *parent, const QString &text)> showMessage = EditorDialogs::showMessage;

    // Every member once (HookTable): the start-up must fill the required ones.
    static constexpr auto table()
    {
        using namespace HookTable;
        // One entry a line, so that a new member's entry merges as a line of its own.
        // clang-format off
        return list<EditorHooks>(
            required("editExpression", &EditorHooks::editExpression),
            required("generatorDialog", &EditorHooks::generatorDialog),
            required("converterDialog", &EditorHooks::converterDialog),
            required("describeSettings", &EditorHooks::describeSettings),
            required("shortText", &EditorHooks::shortText),
            required("chooseFolder", &EditorHooks::chooseFolder),
            optional("chooseAttribute", &EditorHooks::chooseAttribute),
            required("showMessage", &EditorHooks::showMessage));
        // clang-format on
    }
};

EditorHooks &editorHooks();

// Appends the attribute menu (by category, each action's data its row): tag attributes, or with
// `anyUsable` every attribute a value can be given. The file name is never offered.
void AppendAttributeMenu(QMenu *menu, bool anyUsable);

// The hooks with their defaults filled in.
namespace EditorDefaults {
bool editExpression(QWidget *parent, QString &text, int attribute, bool parseMode);
QString choosePlaylist(QWidget *parent, const QString &current);
int chooseAttribute(QWidget *parent, const QPoint &where, int width, bool anyUsable);
} // namespace EditorDefaults

} // namespace Presets
