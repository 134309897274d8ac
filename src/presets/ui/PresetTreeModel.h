#pragma once

#include "settings/Preset.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

namespace Presets {

// The rows of an organizer: one item per node of a live preset tree, each holding a pointer to
// its node, so that a node shown stays alive while its row exists even when another window
// removes it from the tree. The model keeps no copy of the nodes' fields: labels and icons are
// read from the nodes when shown. Changes to the tree made by the organizer are followed row by
// row (insertNode, removeRow, moveNode); one made elsewhere is shown by insertNode. UI thread.
class PresetTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit PresetTreeModel(QObject *parent = nullptr);
    ~PresetTreeModel() override;

    // Shows the tree of `root` (one top row, the root itself).
    void setRoot(const PPtr &root);
    PPtr root() const;

    PPtr nodeOf(const QModelIndex &index) const;
    // The node of the index's parent row; empty for the root row.
    PPtr parentNodeOf(const QModelIndex &index) const;
    QModelIndex rootIndex() const { return index(0, 0); }
    // The row of `node` at or below `start` (depth first); invalid when none.
    QModelIndex findNode(const QModelIndex &start, const PPtr &node) const;
    // Adds the row of `node`, already inserted in the tree under the node of `parent`, at its
    // place among its siblings, with rows for its branch; its index.
    QModelIndex insertNode(const QModelIndex &parent, const PPtr &node);
    // Takes the row and its branch away (the node itself is left alone).
    void removeNodeRow(const QModelIndex &index);
    // The row of a node the tree has just moved under the node of `newParent`; its new index.
    QModelIndex moveNode(const QModelIndex &index, const QModelIndex &newParent);
    // The label or icon of a row changed.
    void refresh(const QModelIndex &index);

    // Label editing goes through the organizer's rename rule; the view refreshes the row.
    using RenameHandler = std::function<bool(const PPtr &parent, const PPtr &node, const QString &text)>;
    void setRenameHandler(RenameHandler handler) { m_rename = std::move(handler); }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

private:
    struct Item {
        PPtr node;
        Item *parent = nullptr;
        std::vector<std::unique_ptr<Item>> children;
    };
    Item *itemOf(const QModelIndex &index) const;
    QModelIndex indexOf(Item *item) const;
    static std::unique_ptr<Item> makeItem(const PPtr &node, Item *parent, int depth);
    static int rowOf(const Item *item);

    std::unique_ptr<Item> m_top; // holds the root's item as its only child
    RenameHandler m_rename;
};

} // namespace Presets
