#pragma once

#include "settings/CommandIds.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The one menu of an attribute's commands, without a widget: the tag editor's rows, the info
// pane's rows and the file list's cells (as a sub-menu with the clicked cell's text) all show
// it. The caller gathers what the menu depends on; build() decides the items, their labels and
// whether each is enabled.
namespace FieldCommandMenu {

// The commands, by id; a menu item's id is the command's ORed with the caller's id base.
enum Command : uint32_t {
    CmdEnumerate = Cmd::FieldEnumerate,
    CmdPolishTrack = Cmd::FieldPolishTrack,
    CmdCustomizeEnumerate = Cmd::FieldCustomizeEnumerate,
    CmdEdit = Cmd::FieldEdit,
    CmdPolish = Cmd::FieldPolish,
    CmdExpressionEditor = Cmd::FieldExpressionEditor,
    CmdRevert = Cmd::FieldRevert,
    CmdCut = Cmd::FieldCut,
    CmdCopy = Cmd::FieldCopy,
    CmdPaste = Cmd::FieldPaste,
    CmdClear = Cmd::FieldClear,
    CmdParse = Cmd::FieldParse,
    CmdShowHideColumn = Cmd::FieldShowHideColumn,
    CmdSelectWhere = Cmd::FieldSelectWhere,
    CmdCopyLines = Cmd::FieldCopyLines,
};
constexpr uint32_t kFirstCommand = CmdEnumerate;
constexpr uint32_t kLastCommand = CmdCopyLines;
// The id base of the editor's and the info pane's menus.
constexpr uint32_t kIdBase = 0x10000;
// Values longer than this are cut in labels and followed by "...".
constexpr int kShortLength = 20;

struct Input {
    int attribute = 0;
    int selectedFiles = 0;
    // The value the selected files share (empty when they differ or share the empty text).
    QString commonValue;
    // The text of the clicked file-list cell, when the menu is a cell's.
    std::optional<QString> clickedText;
    // The clipboard's text; nullopt when it holds none.
    std::optional<QString> clipboardText;
    // With one file selected: the value it keeps to revert to (for the file name, the full path
    // it had), nullopt when none.
    std::optional<QString> originalValue;
    // With one file selected: its full path, for the file name's revert label.
    QString currentPath;
};

struct Item {
    enum class Kind { Command, Separator };
    Kind kind = Kind::Command;
    uint32_t id = 0;
    QString text;
    bool enabled = true;
    bool operator==(const Item &) const = default;
};

// The attribute can be edited: the file name, or an attribute that can be given a value.
bool isEditable(int attribute);
// The first kShortLength characters and "...", or the whole text when it is not longer.
QString shortValue(const QString &text);
// The items of the attribute's menu, in order.
QList<Item> build(const Input &input, uint32_t idBase = kIdBase);

} // namespace FieldCommandMenu
