/*
 * Mirrors a preset tree as a one-column Qt item model. Each row is an Item owning its children and
 * pointing at its node and parent; a hidden top item, reached from the invalid index, holds the
 * single root row. The Item tree copies the nodes' children lists when rows are made, so a node
 * changed later shows the change only once its rows are inserted, removed or moved again; renaming
 * goes back through the m_rename callback.
 */
#include "PresetTreeModel.h"

#include "PresetIcons.h"

#include "presets/OrganizerRules.h"

namespace Presets {

namespace {
// Trees are a few levels deep; one loaded from settings is bounded deeper than this already.
constexpr int kMaxDepth = 256;
} // namespace

PresetTreeModel::PresetTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_top(std::make_unique<Item>())
{}

PresetTreeModel::~PresetTreeModel() = default;

std::unique_ptr<PresetTreeModel::Item> PresetTreeModel::makeItem(const PPtr &node, Item *parent, int depth)
{
    auto item = std::make_unique<Item>();
    item->node = node;
    item->parent = parent;
    // A null node or one deeper than kMaxDepth becomes a leaf row, which bounds the recursion.
    if (!node || depth > kMaxDepth)
        return item;
    const Preset::Fields f = node->snapshot();
    // Only nodes whose type value is above 0xFFFF get child rows; null children are skipped.
    if (f.type > 0xFFFF) {
        item->children.reserve(size_t(f.children.size()));
        for (const PPtr &child : f.children) {
            if (child)
                item->children.push_back(makeItem(child, item.get(), depth + 1));
        }
    }
    return item;
}

void PresetTreeModel::setRoot(const PPtr &root)
{
    beginResetModel();
    m_top = std::make_unique<Item>();
    if (root)
        m_top->children.push_back(makeItem(root, m_top.get(), 0));
    endResetModel();
}

PPtr PresetTreeModel::root() const
{
    // The root is the top item's only child; there is none after a reset with a null root.
    return m_top->children.empty() ? PPtr() : m_top->children.front()->node;
}

PresetTreeModel::Item *PresetTreeModel::itemOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Item *>(index.internalPointer()) : m_top.get();
}

int PresetTreeModel::rowOf(const Item *item)
{
    // Only the top item has no parent.
    if (!item->parent)
        return 0;
    const auto &siblings = item->parent->children;
    // A linear scan, so getting an index costs the number of siblings.
    for (size_t row = 0; row < siblings.size(); ++row) {
        if (siblings[row].get() == item)
            return int(row);
    }
    return -1;
}

QModelIndex PresetTreeModel::indexOf(Item *item) const
{
    if (!item || item == m_top.get())
        return {};
    return createIndex(rowOf(item), 0, item);
}

PPtr PresetTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? itemOf(index)->node : PPtr();
}

PPtr PresetTreeModel::parentNodeOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    const Item *parent = itemOf(index)->parent;
    // The root row has no parent node.
    return parent && parent != m_top.get() ? parent->node : PPtr();
}

QModelIndex PresetTreeModel::findNode(const QModelIndex &start, const PPtr &node) const
{
    // Without recursion: a long branch costs no stack.
    std::vector<Item *> pending{start.isValid() ? itemOf(start) : m_top.get()};
    while (!pending.empty()) {
        Item *item = pending.back();
        pending.pop_back();
        if (item != m_top.get() && item->node == node)
            return indexOf(item);
        // Children go on in reverse so the first child is popped first: a pre-order walk that
        // returns the first match in display order, the start included.
        for (auto it = item->children.rbegin(); it != item->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return {};
}

QModelIndex PresetTreeModel::insertNode(const QModelIndex &parent, const PPtr &node)
{
    Item *parentItem = itemOf(parent);
    // The top item cannot take rows here: the root is set only through setRoot.
    if (!parentItem || parentItem == m_top.get() || !node)
        return {};
    // The row follows the node's place among the siblings that have rows.
    const QList<PPtr> siblings = parentItem->node->snapshot().children;
    // Counts the siblings before `node` that already have rows. Example: children A, B, C, D with
    // rows for A and C; inserting D gives row 2. A node missing from the list lands after every
    // row.
    int row = 0;
    for (const PPtr &sibling : siblings) {
        if (sibling == node)
            break;
        for (const auto &child : parentItem->children) {
            if (child->node == sibling) {
                ++row;
                break;
            }
        }
    }
    row = std::min(row, int(parentItem->children.size()));
    int depth = 0;
    // Depth counts the items up to the root, so a child of the root gets 1, as makeItem would give
    // it.
    for (const Item *up = parentItem; up && up != m_top.get(); up = up->parent)
        ++depth;
    beginInsertRows(parent, row, row);
    parentItem->children.insert(parentItem->children.begin() + row, makeItem(node, parentItem, depth));
    endInsertRows();
    return index(row, 0, parent);
}

void PresetTreeModel::removeNodeRow(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    Item *item = itemOf(index);
    Item *parentItem = item->parent;
    const int row = rowOf(item);
    // Returns quietly for the top item or an item missing from its parent's list.
    if (!parentItem || row < 0)
        return;
    std::unique_ptr<Item> taken; // the node pointers go after the rows are gone
    beginRemoveRows(indexOf(parentItem), row, row);
    taken = std::move(parentItem->children[size_t(row)]);
    parentItem->children.erase(parentItem->children.begin() + row);
    endRemoveRows();
}

QModelIndex PresetTreeModel::moveNode(const QModelIndex &index, const QModelIndex &newParent)
{
    if (!index.isValid())
        return {};
    const PPtr node = nodeOf(index);
    // The new parent's index survives removing the row: it is no part of the moved branch.
    const QPersistentModelIndex keep(newParent);
    removeNodeRow(index);
    // The new row is placed from the node's place in the new parent's current children.
    return insertNode(keep, node);
}

void PresetTreeModel::refresh(const QModelIndex &index)
{
    if (index.isValid())
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::DecorationRole});
}

QModelIndex PresetTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    Item *parentItem = itemOf(parent);
    if (!parentItem || row >= int(parentItem->children.size()))
        return {};
    return createIndex(row, 0, parentItem->children[size_t(row)].get());
}

QModelIndex PresetTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(itemOf(child)->parent);
}

int PresetTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const Item *item = itemOf(parent);
    return item ? int(item->children.size()) : 0;
}

int PresetTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

Qt::DropActions PresetTreeModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions PresetTreeModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QVariant PresetTreeModel::data(const QModelIndex &index, int role) const
{
    const PPtr node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The view shows the label while an edit starts from the bare name.
        return node->GetLabel();
    case Qt::EditRole:
        return node->snapshot().name;
    case Qt::DecorationRole:
        return NodeIcon(node);
    default:
        return {};
    }
}

bool PresetTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_rename)
        return false;
    // The callback gets the parent node, the node and the text, and decides whether anything
    // changed.
    const bool changed = m_rename(parentNodeOf(index), nodeOf(index), value.toString());
    // Refreshed even on failure, so the row shows the node's label again in place of the typed
    // text.
    refresh(index);
    return changed;
}

Qt::ItemFlags PresetTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const PPtr node = itemOf(index)->node;
    // Rows are editable only while a rename callback is set and the node allows renaming.
    if (m_rename && CanRenameNode(node))
        f |= Qt::ItemIsEditable;
    // The view decides where a drop may go; the model only lets non-fixed rows be dragged.
    f |= Qt::ItemIsDropEnabled;
    if (!IsFixedFolder(node))
        f |= Qt::ItemIsDragEnabled;
    return f;
}

} // namespace Presets
