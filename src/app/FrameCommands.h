#pragma once

#include "CommandTable.h"
#include "MenuPresets.h"

#include <QHash>
#include <QObject>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The frame's commands as widgets: one QAction per command id (its menu text, accelerators,
// toolbar label and picture, check or radio mark), the menu bar and the file list's context
// menu built from the menu resources, the pop-ups that fill themselves when they open, and the
// toolbar's drop-down menus. Every item runs its id through the frame's dispatcher; items whose
// menu gives an id another text than its action follow that action's state. UI thread only.
class FrameCommands final : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<void(uint32_t id)> execute;
        std::function<void()> refreshStates;    // before a menu shows
        std::function<bool()> needSelection;    // preset menus show "(No files selected)"
        std::function<int()> caseMode;          // setting 1012
        std::function<void(uint32_t id)> hover; // an item is highlighted (0: a sub-menu)
        std::function<void()> menusClosed;      // the last open menu closed
    };

    FrameCommands(QWidget *frame, Host host);

    // The command's action; null for ids that are not commands.
    QAction *action(uint32_t id) const { return m_actions.value(id); }
    const QHash<uint32_t, QAction *> &actions() const { return m_actions; }

    void fillMenuBar(QMenuBar *bar);
    QMenu *contextMenu() const { return m_contextMenu; }
    // The menu of a drop-down toolbar button, owned by `parent`.
    QMenu *dropDownMenu(uint32_t buttonId, QWidget *parent);

    void setPresets(MenuPresets *presets) { m_presets = presets; }
    bool isMenuOpen() const { return m_openMenus > 0; }

    // Fills a pop-up whose first item (or kept id) is a placeholder; nothing for other pop-ups.
    void fillPopup(QMenu *menu);

private:
    void createActions(QWidget *frame);
    QMenu *buildMenu(const CommandTable::MenuNode &node, QWidget *parent);
    QMenu *newMenu(const QString &title, QWidget *parent);
    QAction *itemFor(uint32_t id, const QString &text, QMenu *menu);
    void addEntries(QMenu *menu, const QList<MenuEntry> &entries);
    static void clearMenu(QMenu *menu);

    Host m_host;
    QHash<uint32_t, QAction *> m_actions;
    QMenu *m_contextMenu = nullptr;
    MenuPresets *m_presets = nullptr;
    int m_openMenus = 0;
};
