#pragma once

#include "settings/CommandIds.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <cstdint>
#include <span>

// The program's commands as its menus, toolbar and accelerators name them, without widgets.
// Ids are persistent (stored toolbars and presets refer to them) and keep their numbers.
namespace CommandTable {

// Ids from here up are bound to presets while a dynamic menu is open.
constexpr uint32_t kFirstPresetId = Cmd::FirstPresetId;

// Framework ids the frame handles itself.
constexpr uint32_t kEditPaste = Cmd::EditPaste;
constexpr uint32_t kAppAbout = Cmd::AppAbout;
constexpr uint32_t kAppExit = Cmd::AppExit;
constexpr uint32_t kHelpFinder = Cmd::HelpFinder;
constexpr uint32_t kViewStatusBar = Cmd::ViewStatusBar;

// Every id the dispatcher knows, in the order of its table.
std::span<const uint32_t> dispatchIds();
bool isDispatchId(uint32_t id);

// The accelerators of an id (the first is the one the menus show): empty for none.
QList<QKeySequence> accelerators(uint32_t id);

// One item of a menu resource: a command, a separator or a pop-up with items of its own.
struct MenuNode {
    QString text;
    uint32_t id = 0;
    bool separator = false;
    QList<MenuNode> children;
    bool isPopup() const { return !separator && id == 0; }
};

// The main menu (its top-level pop-ups as children) and the file list's context menu (one
// pop-up), with their texts as the menus show them.
const MenuNode &mainMenu();
const MenuNode &contextMenu();

// The text an id's command carries wherever a menu does not give it one: its first text in the
// main menu, else in the context menu, else its toolbar label.
QString commandText(uint32_t id);

} // namespace CommandTable
