#pragma once

#include "presets/MenuPresetMap.h"
#include "settings/Preset.h"

#include <QModelIndex>
#include <QWidget>

class QMenu;
class QTreeView;

namespace MiscMFC {
class CDlgToolBar;
class CToolTipCtrlTracking;
} // namespace MiscMFC

namespace Presets {

class PresetTreeModel;
class PresetTreeView;

// The organizer of one preset tree: the tree of the live nodes with a small tool bar, their
// commands, insert menus, label editing, drag and drop and the hover description. Every command
// changes the live tree at once (through the organizer rules, under the tree lock); the tree
// is saved with the settings. Index 0 shows "Presets & Macros", 1 "Favorites". UI thread.
class CDlgPresets final : public QWidget {
    Q_OBJECT
public:
    // `root` empty: the tree of the program's settings for the index.
    CDlgPresets(int index, const PPtr &root = PPtr(), QWidget *parent = nullptr);
    ~CDlgPresets() override;

    bool isFavorites() const { return m_index == 1; }
    PresetTreeModel *model() const { return m_model; }
    QTreeView *treeView() const;

    // Runs an organizer command on an item; false when nothing was done or the user cancelled.
    bool ExecuteCommand(int command, const QModelIndex &item);
    bool IsCommandAvailable(int command, const PPtr &node) const;
    // The selected item, and selecting one (scrolled into view).
    QModelIndex selectedItem() const;
    void selectItem(const QModelIndex &item);
    // Shows a node added to the tree elsewhere under `parent`.
    QModelIndex AddNodeItem(const PPtr &parent, const PPtr &node);
    // Shows or hides the tool-bar buttons for the selected item.
    void UpdateButtons();

    // The context menu of an item, as the right click shows it.
    QMenu *buildContextMenu(const QModelIndex &item, QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class PresetTreeView;
    bool filesSelected() const;
    bool newNode(int command, const QModelIndex &item);
    bool deleteItem(const QModelIndex &item);
    bool editItem(const QModelIndex &item);
    void showInsertMenu(const QModelIndex &item);
    void onContextMenu(const QPoint &pos);
    void onDoubleClick(const QModelIndex &item, const QPoint &pos);
    void onHover(const QModelIndex &item, const QRect &row);
    void layoutChildren();
    bool runChosen(QAction *chosen, const QModelIndex &item);

    int m_index = 0;
    PresetTreeModel *m_model = nullptr;
    PresetTreeView *m_tree = nullptr;
    MiscMFC::CDlgToolBar *m_toolBar = nullptr;
    MiscMFC::CToolTipCtrlTracking *m_tip = nullptr;
};

} // namespace Presets
