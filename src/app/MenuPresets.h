#pragma once

#include "settings/Preset.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// One item of a menu that is filled when it opens, without widgets.
struct MenuEntry {
    enum class Kind : uint8_t { Command, Separator, Greyed, Popup };
    Kind kind = Kind::Command;
    QString text;
    uint32_t id = 0;        // Command; Greyed items may carry one too
    bool isDefault = false; // shown as the menu's default item
    uint32_t menuData = 0;  // Popup: the placeholder id that fills it when it opens
    QList<MenuEntry> children; // Popup: items it holds from the start (nested presets)

    static MenuEntry command(const QString &text, uint32_t id, bool isDefault = false)
    {
        return {Kind::Command, text, id, isDefault, 0, {}};
    }
    static MenuEntry separator() { return {Kind::Separator, QString(), 0, false, 0, {}}; }
    static MenuEntry greyed(const QString &text, uint32_t id = 0)
    {
        return {Kind::Greyed, text, id, false, 0, {}};
    }
    static MenuEntry popup(const QString &text, uint32_t menuData)
    {
        return {Kind::Popup, text, 0, false, menuData, {}};
    }
    bool operator==(const MenuEntry &) const = default;
};

// What the presets layer gives the frame's menus: the presets, recent lists and favourites that
// fill the dynamic menus (binding menu ids from 34000 up while a menu is open), and the presets
// those ids stand for. The presets layer registers one with the frame when it exists; until
// then the dynamic menus show their empty fillers and no preset runs. UI thread only.
class MenuPresets {
public:
    virtual ~MenuPresets() = default;

    // Forgets the ids bound so far.
    virtual void resetMenuIds() = 0;
    // The presets of a category as menu items, each bound to a new id; `selector` is passed
    // through (0 for none).
    virtual QList<MenuEntry> categoryItems(uint32_t category, char selector) = 0;
    // The recent expressions of a type (1 rename, 2 parse).
    virtual QList<MenuEntry> recentExpressions(int type) = 0;
    // The recent copy or move folders; `pass` 0 lists them, pass 1 is the list's second part.
    virtual QList<MenuEntry> recentFolders(bool copy, int pass) = 0;
    // The favourite folders for a copy or a move.
    virtual QList<MenuEntry> favoriteFolders(bool copy) = 0;
    // The sub-folders of the favourite folder bound to `id`; none when nothing is bound to it or
    // the folder is missing.
    virtual std::optional<QList<MenuEntry>> subFolders(uint32_t id) = 0;

    // The preset bound to a menu id; empty when none is.
    virtual Presets::PPtr lookup(uint32_t id) = 0;
    // Applies a preset to the editor's selection, as any preset is run.
    virtual void run(const Presets::PPtr &preset) = 0;
    // What the status bar says of a preset, and the text its confirmation asks (empty: none).
    virtual QString details(const Presets::PPtr &preset) = 0;
    virtual QString confirmationText(const Presets::PPtr &preset) = 0;
};
