#pragma once

#include "platform/process/HookTable.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What the Options dialog asks of other features: each has a default here, and start-up (or a
// test) registers its own. UI thread only.
struct OptionsServices {
    // The Expression Editor on `text` for an attribute (mode 0: an expression); true on OK with
    // the result in `text`. Unset: a one-line text prompt asks.
    std::function<bool(int attribute, QString &text, int mode, QWidget *parent)> expressionEditor;
    // A folder chosen by the user, starting at `initial`; nothing when cancelled. Unset: the
    // desktop's folder dialog.
    std::function<std::optional<QString>(QWidget *parent, const QString &initial)> pickFolder;
    // The "Browse With Plintor" folder action. Unset: the desktop entry of this user.
    std::function<bool()> isBrowseWithRegistered;
    std::function<bool(bool add)> registerBrowseWith;
    // The maker's site the Default button takes the home page from; unset or empty: none.
    std::function<QString()> baseAddress;
    // An error message for the user. Unset: a message box.
    std::function<void(QWidget *parent, const QString &text)> showError;
    // The Options help page. Unset: the program's help.
    std::function<void()> openHelp;

    // The services start-up registered, every unset one filled with its default.
    static OptionsServices current();
    // Only what start-up registered (the start-up check).
    static const OptionsServices &registeredOnly();
    // Start-up registers the Expression Editor here when it exists.
    static void setExpressionEditor(decltype(expressionEditor) editor);
    static void setBaseAddress(decltype(baseAddress) address);

    // This set with each unset member taken from `defaults`.
    OptionsServices filledFrom(const OptionsServices &defaults) const;

    // Every member once (HookTable): the start-up must fill the required ones.
    static constexpr auto table()
    {
        using namespace HookTable;
        // One entry a line, so that a new member's entry merges as a line of its own.
        // clang-format off
        return list<OptionsServices>(
            required("expressionEditor", &OptionsServices::expressionEditor),
            optional("pickFolder", &OptionsServices::pickFolder),
            optional("isBrowseWithRegistered", &OptionsServices::isBrowseWithRegistered),
            optional("registerBrowseWith", &OptionsServices::registerBrowseWith),
            required("baseAddress", &OptionsServices::baseAddress),
            optional("showError", &OptionsServices::showError),
            optional("openHelp", &OptionsServices::openHelp));
        // clang-format on
    }
};
