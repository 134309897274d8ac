/*
 * Turns the command table into Qt widgets for the main frame. The constructor creates one QAction
 * per dispatch id and then builds the context menu; fillMenuBar builds the menu bar from the same
 * table. Each menu made by newMenu counts its openings and closings, refreshes command states and
 * calls fillPopup, which takes the placeholder id from the kMenuData property or the first item
 * and applies DynamicMenus' Plan. Items whose text differs from their command's action are
 * separate actions that copy its state. Until setPresets is called, plans get null presets and
 * show only fillers.
 */
#include "FrameCommands.h"

#include "CommandRules.h"
#include "DynamicMenus.h"
#include "ToolbarButtons.h"
#include "ToolbarImages.h"
#include "settings/CommandIds.h"
#include "views/tree/DestinationMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

// The placeholder id a filled pop-up keeps, so that it is found again once its first item is
// gone.
constexpr const char *kMenuData = "plintorMenuData";

} // namespace

FrameCommands::FrameCommands(QWidget *frame, Host host)
    : QObject(frame)
    , m_host(std::move(host))
{
    // The actions must exist before any menu is built, because itemFor looks them up. Only the
    // first child of the context-menu resource becomes the context menu.
    createActions(frame);
    const CommandTable::MenuNode &context = CommandTable::contextMenu();
    if (!context.children.isEmpty())
        m_contextMenu = buildMenu(context.children.first(), frame);
}

void FrameCommands::createActions(QWidget *frame)
{
    // Each group is exclusive but optional: at most one action in it is checked, and none at all
    // is allowed.
    auto *playModes = new QActionGroup(this);
    auto *volumes = new QActionGroup(this);
    for (QActionGroup *group : {playModes, volumes})
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    for (uint32_t id : CommandTable::dispatchIds()) {
        auto *action = new QAction(CommandTable::commandText(id), frame);
        action->setData(id);
        // Icons show on the toolbar only, not beside menu items.
        action->setIconVisibleInMenu(false);
        if (const ToolbarButtons::Button *button = ToolbarButtons::find(id)) {
            action->setIconText(QString::fromLatin1(button->label));
            action->setIcon(ToolbarImages::icon(button->image));
        }
        const QList<QKeySequence> keys = CommandTable::accelerators(id);
        action->setShortcuts(keys);
        // Example: icon text "Save" with Ctrl+S as its first shortcut gives the tooltip "Save
        // (Ctrl+S)", in the platform's own notation.
        QString tip = action->iconText().trimmed();
        if (!keys.isEmpty())
            tip += QStringLiteral(" (%1)").arg(keys.first().toString(QKeySequence::NativeText));
        action->setToolTip(tip);
        switch (CommandRules::markOf(id)) {
        case CommandRules::Mark::Radio:
            action->setCheckable(true);
            // Radio ids at or above Cmd::Mute join the volume group and lower ids the play-mode
            // group, so this relies on the numeric order of the command ids.
            action->setActionGroup(id >= Cmd::Mute ? volumes : playModes);
            break;
        case CommandRules::Mark::Check:
            action->setCheckable(true);
            break;
        case CommandRules::Mark::None:
            break;
        }
        // The rule function decides the mark; a click only runs the command.
        connect(action, &QAction::triggered, this, [this, id] { m_host.execute(id); });
        // Kept by id for action() and for itemFor, which reuses or mirrors these actions.
        m_actions.insert(id, action);
        // Accelerators work wherever the frame has the focus, also for commands in no menu.
        frame->addAction(action);
    }
}

QMenu *FrameCommands::newMenu(const QString &title, QWidget *parent)
{
    auto *menu = new QMenu(title, parent);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Nested sub-menus each add one, so the count covers the whole chain of open menus.
        ++m_openMenus;
        if (m_host.refreshStates)
            m_host.refreshStates();
        fillPopup(menu);
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // The `> 0` guard keeps the count from going below zero when a hide arrives without a
        // matching show. menusClosed runs only when the last open menu closes.
        if (m_openMenus > 0 && --m_openMenus == 0 && m_host.menusClosed)
            m_host.menusClosed();
    });
    connect(menu, &QMenu::hovered, this, [this](QAction *item) {
        // A menu closed by Esc after an item was highlighted with the keys still reports that
        // item once it is hidden: a preview begun then would outlast the menus.
        if (m_host.hover && m_openMenus > 0)
            m_host.hover(item->data().toUInt());
    });
    return menu;
}

QMenu *FrameCommands::buildMenu(const CommandTable::MenuNode &node, QWidget *parent)
{
    QMenu *menu = newMenu(node.text, parent);
    // Separators, nested pop-ups (built recursively with this menu as parent) and command items,
    // in resource order.
    for (const CommandTable::MenuNode &child : node.children) {
        if (child.separator)
            menu->addSeparator();
        else if (child.isPopup())
            menu->addMenu(buildMenu(child, menu));
        else
            menu->addAction(itemFor(child.id, child.text, menu));
    }
    return menu;
}

void FrameCommands::fillMenuBar(QMenuBar *bar)
{
    for (const CommandTable::MenuNode &popup : CommandTable::mainMenu().children)
        bar->addMenu(buildMenu(popup, bar));
}

QAction *FrameCommands::itemFor(uint32_t id, const QString &text, QMenu *menu)
{
    QAction *command = action(id);
    // The shared command action is reused when the texts match, so one QAction can sit in several
    // menus and in the frame at once.
    if (command && command->text() == text)
        return command;
    // An item of its own: the menu's text, the command's state.
    auto *item = new QAction(text, menu);
    item->setData(id);
    connect(item, &QAction::triggered, this, [this, id] { m_host.execute(id); });
    if (command) {
        // Copies enable, checkability and check state now and on every change of the command. The
        // connection uses `item` as context, so it ends when the item is deleted.
        const auto follow = [item, command] {
            item->setEnabled(command->isEnabled());
            item->setCheckable(command->isCheckable());
            item->setChecked(command->isChecked());
        };
        follow();
        connect(command, &QAction::changed, item, follow);
    }
    return item;
}

void FrameCommands::clearMenu(QMenu *menu)
{
    DestinationMenu::clearMenu(menu);
}

void FrameCommands::addEntries(QMenu *menu, const QList<MenuEntry> &entries)
{
    for (const MenuEntry &entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::Command: {
            QAction *item = itemFor(entry.id, entry.text, menu);
            menu->addAction(item);
            // Only Command entries can become the menu's default action.
            if (entry.isDefault)
                menu->setDefaultAction(item);
            break;
        }
        case MenuEntry::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuEntry::Kind::Greyed: {
            auto *item = new QAction(entry.text, menu);
            // The greyed item keeps its id, so fillPopup can still read it as the first item's id
            // at the next opening.
            item->setData(entry.id);
            item->setEnabled(false);
            menu->addAction(item);
            break;
        }
        case MenuEntry::Kind::Popup: {
            QMenu *sub = newMenu(entry.text, menu);
            // The sub-menu keeps its placeholder id and gets its child entries now. When it opens,
            // newMenu's handler runs fillPopup on it too.
            sub->setProperty(kMenuData, entry.menuData);
            addEntries(sub, entry.children);
            menu->addMenu(sub);
            break;
        }
        }
    }
}

void FrameCommands::fillPopup(QMenu *menu)
{
    const QList<QAction *> items = menu->actions();
    // An empty menu gives 0, which is no placeholder.
    const uint32_t first = items.isEmpty() ? 0 : items.first()->data().toUInt();
    const uint32_t kept = menu->property(kMenuData).toUInt();
    // A kept id wins because rebuilding removes the placeholder item. Example: once the Rename
    // menu is filled its first item is a preset, but the kept id is still Cmd::RenameMenu.
    const uint32_t popupId = kept ? kept : first;
    // A host without a needSelection callback counts as having a selection.
    const bool needSelection = m_host.needSelection && m_host.needSelection();
    const std::optional<DynamicMenus::Plan> plan =
        DynamicMenus::plan(popupId, first, needSelection, m_presets);
    if (!plan)
        return;
    if (plan->waitCursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (plan->clear)
        clearMenu(menu);
    // A plan with menuData 0 clears the kept id, so the next opening goes by the first item's id.
    menu->setProperty(kMenuData, plan->menuData);
    addEntries(menu, plan->entries);
    // Restored only when it was set above, keeping override-cursor pushes and pops balanced.
    if (plan->waitCursor)
        QGuiApplication::restoreOverrideCursor();
}

QMenu *FrameCommands::dropDownMenu(uint32_t buttonId, QWidget *parent)
{
    QMenu *menu = newMenu(QString(), parent);
    if (const uint32_t placeholder = DynamicMenus::dropDownPlaceholder(buttonId)) {
        // The drop-down starts empty. fillPopup, run from newMenu's aboutToShow, finds this kept
        // id and fills it.
        menu->setProperty(kMenuData, placeholder);
    } else if (buttonId == Cmd::CaseDefault) {
        // Rebuilt at each opening: its default item follows the case setting.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // newMenu's handler was connected first and runs first; with no items and no kept id
            // it fills nothing, and this handler then rebuilds the four case items.
            clearMenu(menu);
            addEntries(menu, DynamicMenus::caseDropDown(m_host.caseMode ? m_host.caseMode() : 0));
        });
    } else if (QAction *command = action(buttonId)) {
        // Other buttons get a menu holding just their command's shared action.
        menu->addAction(command);
    }
    return menu;
}
