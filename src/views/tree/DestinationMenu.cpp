/*
 * Builds Qt menus from the map's preset items and refills sub-folder menus each time they open.
 * addItems walks the items recursively and hooks fillSubFolders to marked popups; fillSubFolders
 * calls addItems again on the fresh list. The map is captured by reference, so it must outlive
 * every menu built from it.
 */
#include "DestinationMenu.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>

namespace DestinationMenu {

void clearMenu(QMenu *menu)
{
    // A sub-menu is deleted only when this menu is its parent, and an action only when this menu
    // owns it; anything owned elsewhere is merely detached.
    for (QAction *item : menu->actions()) {
        menu->removeAction(item);
        if (QMenu *sub = item->menu(); sub && sub->parent() == menu)
            sub->deleteLater();
        else if (item->parent() == menu)
            item->deleteLater();
    }
}

namespace {

// The folder's own item stays first; the rest is listed anew at each opening, as the folder
// may have changed since.
void fillSubFolders(QMenu *menu, Presets::MenuPresetMap &map, const std::function<void(uint32_t)> &choose)
{
    const QList<QAction *> items = menu->actions();
    // The first item's data is the folder id the map expands. An empty menu asks for id 0.
    const uint32_t first = items.isEmpty() ? 0 : items.first()->data().toUInt();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<QList<Presets::PresetMenuItem>> folders = map.AppendSubfoldersMenu(first);
    clearMenu(menu);
    if (folders) {
        addItems(menu, *folders, map, choose);
    } else {
        // A missing folder leaves a disabled placeholder that keeps the id, so the next opening
        // can ask for the same folder again.
        QAction *missing = menu->addAction(QStringLiteral("(missing)"));
        missing->setData(first);
        missing->setEnabled(false);
    }
    QGuiApplication::restoreOverrideCursor();
}

} // namespace

void addItems(QMenu *menu, const QList<Presets::PresetMenuItem> &items, Presets::MenuPresetMap &map,
              const std::function<void(uint32_t)> &choose)
{
    using Kind = Presets::PresetMenuItem::Kind;
    for (const Presets::PresetMenuItem &item : items) {
        switch (item.kind) {
        case Kind::Command: {
            QAction *action = menu->addAction(item.text);
            const uint32_t id = item.id;
            action->setData(id);
            // The id is copied into the lambda. With the menu as context, the connection ends when
            // the menu is destroyed.
            QObject::connect(action, &QAction::triggered, menu, [choose, id] { choose(id); });
            if (item.isDefault)
                menu->setDefaultAction(action);
            break;
        }
        case Kind::Separator:
            menu->addSeparator();
            break;
        case Kind::Greyed: {
            QAction *action = menu->addAction(item.text);
            action->setData(item.id);
            action->setEnabled(false);
            break;
        }
        case Kind::Popup: {
            auto *sub = new QMenu(item.text, menu);
            addItems(sub, item.children, map, choose);
            // Only popups the map marks as sub-folder menus refill on opening. Other popups keep
            // the children built here.
            if (item.menuData == Presets::MenuPresetMap::kSubFoldersMenu)
                QObject::connect(sub, &QMenu::aboutToShow, sub,
                                 [sub, &map, choose] { fillSubFolders(sub, map, choose); });
            menu->addMenu(sub);
            break;
        }
        }
    }
}

} // namespace DestinationMenu
