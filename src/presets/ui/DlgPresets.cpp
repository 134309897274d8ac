/*
 * Shows one preset tree in a panel with a drag-and-drop tree view, a tool bar along the bottom, a
 * tracking tooltip and context and insert menus. The host sets the panel services, the preset
 * editor and the macro form maker through the setters here; each is held in a function-local
 * static, and every use checks the callable before calling it. Tool bar clicks, menu choices,
 * Enter and double clicks all go through ExecuteCommand. It changes the trees through the
 * organizer rules first and only then mirrors the change in the model's rows. PresetTreeView asks
 * DropTargetFor where a drag may land, draws the insertion line there and reports hovering back to
 * the panel.
 */
#include "DlgPresets.h"

#include "PanelServices.h"
#include "PresetIcons.h"
#include "PresetMenus.h"
#include "PresetTreeModel.h"

#include "fields/Fields.h"
#include "presets/OrganizerRules.h"
#include "presets/PresetTrees.h"
#include "uikit/ButtonBitmap.h"
#include "uikit/DlgToolBar.h"
#include "uikit/ToolTipCtrlTracking.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTreeView>

namespace Presets {

namespace {

// The format only tags the drag and its data is empty. The view keeps the dragged row itself in
// m_dragged, so a drop is taken only when it comes from the same view.
const char *const kDragFormat = "application/x-plintor-preset-node";
const char *const kPresetsHint =
    "Double-click a preset or a macro to apply it on selected files. Roll-over to "
    "preview preset on selected files. Right-click for options.";
const char *const kFavoritesHint = "Double-click a bookmark to open it. Right-click for options.";
const char *const kPreviewTip = "Tip\r\nSelect files to instantly preview presets on them.";
// Shown over the row when a leaf is double-clicked while no files are selected.
const char *const kSelectFirst = "Please select one or more files before calling Apply";

// The tip about previews shows once a run.
bool g_showPreviewTip = true;

// A function-local static, so the services exist at first use whatever the order of static
// initialization. Until SetPanelServices runs, every callable in it is empty.
PanelServices &services()
{
    static PanelServices registered;
    return registered;
}

// A null node counts as neither. The context menu uses this for its insert title and for the
// confirmation and skip entries.
bool isMacroOrIf(const PPtr &node)
{
    if (!node)
        return false;
    const uint32_t type = node->snapshot().type;
    return type == TypeMacro || type == TypeIf;
}

} // namespace

// Empty until SetPresetEditor runs. editItem, newNode and the context menu's Edit entry all test
// it, so editing is refused until an editor is registered.
static PresetEditor &editor()
{
    static PresetEditor registered;
    return registered;
}

static std::function<void()> &macroFormMaker()
{
    static std::function<void()> registered;
    return registered;
}

// Replaces every service at once, so a field left unset in `s` becomes empty.
void SetPanelServices(PanelServices s)
{
    services() = std::move(s);
}

const PanelServices &GetPanelServices()
{
    return services();
}

// The settings given with the services win. Without them the global settings are used.
Settings::RootPtr PanelSettings()
{
    return services().settings ? services().settings : Settings::GetSettings();
}

void SetPresetEditor(PresetEditor edit)
{
    editor() = std::move(edit);
}

const PresetEditor &GetPresetEditor()
{
    return editor();
}

void SetMacroFormMaker(std::function<void()> maker)
{
    macroFormMaker() = std::move(maker);
}

bool HasMacroFormMaker()
{
    return bool(macroFormMaker());
}

// Does nothing while no maker is registered.
void MakeMacroForm()
{
    if (macroFormMaker())
        macroFormMaker()();
}

// The organizer's tree: Qt's drag and drop with the organizer's own target rule and insertion
// line, the hover description, and the double click.
class PresetTreeView final : public QTreeView {
public:
    // Qt's own drop indicator is off, selection is single, and a right click emits
    // customContextMenuRequested for the owner. A key press or a click on the already selected row
    // starts an in-place rename, which the model hands to its rename handler.
    explicit PresetTreeView(CDlgPresets &owner)
        : QTreeView(&owner)
        , m_owner(owner)
    {
        setHeaderHidden(true);
        setUniformRowHeights(true);
        setMouseTracking(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDropIndicatorShown(false); // the line below is drawn by the target rule
        setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setContextMenuPolicy(Qt::CustomContextMenu);
    }

    // The target under a point, by the organizer's rule.
    std::optional<Placement> targetAt(const QPoint &pos) const
    {
        // There is no target when nothing from this view is being dragged, when the point is on no
        // row, or when it is left of the row's rectangle.
        const QModelIndex hit = indexAt(pos);
        if (!hit.isValid() || !m_dragged.isValid())
            return std::nullopt;
        const QRect row = visualRect(hit);
        if (pos.x() < row.left()) // on the branch lines or the expand button
            return std::nullopt;
        DropHit h;
        h.node = model()->nodeOf(hit);
        h.parent = model()->parentNodeOf(hit);
        // The rule gets the label's right edge, so a drop can mean "beside" or "into" depending on
        // how far right the pointer is.
        h.rightOfLabel = pos.x() > labelRight(hit);
        h.expandedWithChildren = isExpanded(hit) && model()->rowCount(hit) > 0;
        // Walks from the hovered row up to the root. insideDragged becomes true when the row is
        // the dragged row or any of its descendants, so the rule can refuse dropping a node into
        // itself.
        for (QModelIndex up = hit; up.isValid(); up = up.parent()) {
            if (up == m_dragged)
                h.insideDragged = true;
        }
        return DropTargetFor(h, model()->nodeOf(m_dragged));
    }

protected:
    // The cast holds because the owner's constructor always sets a PresetTreeModel.
    PresetTreeModel *model() const { return static_cast<PresetTreeModel *>(QTreeView::model()); }

    // Where the item's icon and label end, as its delegate draws them.
    int labelRight(const QModelIndex &index) const
    {
        // The delegate's size hint gives the width of the icon plus label. Adding it to the row's
        // left edge gives the x where the drawn label ends, for the drop rule and for the hover
        // tip.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        return visualRect(index).left() + itemDelegateForIndex(index)->sizeHint(option, index).width();
    }

    // Qt's proposed actions are ignored. Fixed folders cannot be dragged, and the dragged row is
    // collapsed so its children don't show while it moves.
    void startDrag(Qt::DropActions) override
    {
        const QModelIndex dragged = currentIndex();
        if (!dragged.isValid() || IsFixedFolder(model()->nodeOf(dragged)))
            return;
        m_owner.m_tip->Hide();
        collapse(dragged);
        m_dragged = dragged;
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setData(QLatin1String(kDragFormat), QByteArray());
        drag->setMimeData(data);
        drag->setPixmap(NodeIcon(model()->nodeOf(dragged)).pixmap(iconSize()));
        // exec runs a nested event loop until the drag ends, and dropEvent runs inside it.
        // m_dragged must stay set until exec returns. Clearing it afterwards makes targetAt answer
        // nothing for any later drag.
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        m_dragged = QPersistentModelIndex();
        clearLine();
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Nodes move only inside their own tree.
        if (event->source() == this && event->mimeData()->hasFormat(QLatin1String(kDragFormat)))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // Within 5 pixels of the top or bottom edge, each move event scrolls one step. Holding the
        // drag near an edge keeps scrolling.
        const QPoint pos = event->position().toPoint();
        // Near the top or bottom edge the tree scrolls a line.
        if (pos.y() <= 5)
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (pos.y() + 5 >= viewport()->height())
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // Every move recomputes the target and redraws the line. No target clears the line and
        // refuses the drop at this point.
        const std::optional<Placement> target = event->source() == this ? targetAt(pos) : std::nullopt;
        showLine(target);
        if (!target) {
            event->ignore();
            return;
        }
        // Holding Ctrl copies the node; otherwise it moves.
        event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    }

    void dragLeaveEvent(QDragLeaveEvent *) override { clearLine(); }

    void dropEvent(QDropEvent *event) override
    {
        // The target is recomputed at the release point rather than taken from the last move
        // event.
        const std::optional<Placement> target =
            event->source() == this ? targetAt(event->position().toPoint()) : std::nullopt;
        clearLine();
        if (!target || !m_dragged.isValid()) {
            event->ignore();
            return;
        }
        const bool copy = (event->modifiers() & Qt::ControlModifier) != 0;
        const QModelIndex dragged = m_dragged;
        const PPtr node = model()->nodeOf(dragged);
        const PPtr from = model()->parentNodeOf(dragged);
        // DropNode changes the trees. A null result means nothing changed, and the selection goes
        // back to the dragged row.
        const PPtr placed = DropNode(node, from, *target, copy);
        // The drag itself removes nothing: the rows follow the tree here.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        if (!placed) {
            m_owner.selectItem(dragged);
            return;
        }
        // The model then mirrors the trees. A copy gets a new row under the target parent's row,
        // while a move relocates the existing row with its subtree.
        const QModelIndex parentRow = model()->findNode(model()->rootIndex(), target->parent);
        const QModelIndex row =
            copy ? model()->insertNode(parentRow, placed) : model()->moveNode(dragged, parentRow);
        m_owner.selectItem(copy ? QModelIndex(m_dragged) : row); // the dragged row may have moved down
    }

    // Paints over the finished tree: a translucent fill on the target parent's row, then a 2-pixel
    // line in the highlight color. A null line means there is no target and nothing extra is
    // drawn.
    void paintEvent(QPaintEvent *event) override
    {
        QTreeView::paintEvent(event);
        if (m_line.isNull())
            return;
        QPainter p(viewport());
        if (m_parentRect.isValid())
            p.fillRect(m_parentRect, QColor(0x33, 0x99, 0xff, 48));
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawLine(m_line);
    }

    // A hover counts only between the row's left edge and the end of its label. The row rectangle
    // is clipped to the viewport and mapped to global coordinates for the tooltip. Anywhere else
    // an invalid index is sent, which clears the tip and the preview.
    void mouseMoveEvent(QMouseEvent *event) override
    {
        QTreeView::mouseMoveEvent(event);
        const QModelIndex hit = indexAt(event->position().toPoint());
        QRect row;
        const int x = event->position().toPoint().x();
        if (hit.isValid() && x >= visualRect(hit).left() && x <= labelRight(hit)) {
            row = visualRect(hit).intersected(viewport()->rect());
            row = QRect(viewport()->mapToGlobal(row.topLeft()), row.size());
        }
        m_owner.onHover(row.isValid() ? hit : QModelIndex(), row);
    }

    // Leaving the view clears the hover the same way a blank spot does.
    void leaveEvent(QEvent *event) override
    {
        QTreeView::leaveEvent(event);
        m_owner.onHover(QModelIndex(), QRect());
    }

    // An applicable node is applied first. Otherwise misses, folder types (TypeFolder and above)
    // and any double click while files are selected fall back to Qt, which expands or collapses
    // the row. Only a leaf double-clicked with no files selected shows the hint.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const QModelIndex hit = indexAt(event->position().toPoint());
        if (hit.isValid() && CanApplyNode(model()->nodeOf(hit), m_owner.filesSelected())) {
            m_owner.ExecuteCommand(CmdApply, hit);
            return;
        }
        const PPtr node = model()->nodeOf(hit);
        if (!hit.isValid() || (node && node->snapshot().type >= TypeFolder) || m_owner.filesSelected()) {
            QTreeView::mouseDoubleClickEvent(event);
            return;
        }
        const QRect row = visualRect(hit);
        m_owner.m_tip->ShowAt(QLatin1String(kSelectFirst),
                              QRect(viewport()->mapToGlobal(row.topLeft()), row.size()), 7);
    }

    // While a rename editor is open, Enter is left to Qt so it commits the new name instead of
    // applying.
    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter applies the selected node, as the dialog's default button would.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
            m_owner.ExecuteCommand(CmdApply, currentIndex());
            return;
        }
        QTreeView::keyPressEvent(event);
    }

    // The tool bar follows the current row, so any change of it, by keys or by code, re-checks the
    // buttons.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        QTreeView::currentChanged(current, previous);
        m_owner.UpdateButtons();
    }

private:
    // The last row shown under `index` (itself when it is closed).
    QModelIndex lastShown(QModelIndex index) const
    {
        // Follows the last child down while rows are expanded. Example: A is expanded with
        // children B and C, and C is expanded with D and E; then lastShown(A) is E, so the line
        // goes below A's whole visible subtree.
        while (isExpanded(index) && model()->rowCount(index) > 0)
            index = model()->index(model()->rowCount(index) - 1, 0, index);
        return index;
    }

    // When `after` equals `parent`, the target is the parent's first child slot: the line starts
    // one indentation in, just under the parent's row. Otherwise it starts at the `after` row's
    // left edge, below that row's last shown descendant. Repainting happens only when the line or
    // the parent fill changes, not on every move event.
    void showLine(const std::optional<Placement> &target)
    {
        QLine line;
        QRect parentRect;
        if (target) {
            const QModelIndex parentRow = model()->findNode(model()->rootIndex(), target->parent);
            parentRect = visualRect(parentRow);
            if (target->after == target->parent) {
                // First inside the parent: just below the parent's row, one level in.
                const int x = parentRect.left() + indentation();
                line = QLine(x, parentRect.bottom() + 1, viewport()->width(), parentRect.bottom() + 1);
            } else {
                const QModelIndex afterRow = model()->findNode(parentRow, target->after);
                const QRect below = visualRect(lastShown(afterRow));
                const QRect at = visualRect(afterRow);
                line = QLine(at.left(), below.bottom() + 1, viewport()->width(), below.bottom() + 1);
            }
        }
        if (line != m_line || parentRect != m_parentRect) {
            m_line = line;
            m_parentRect = parentRect;
            viewport()->update();
        }
    }

    void clearLine() { showLine(std::nullopt); }

    CDlgPresets &m_owner;
    QPersistentModelIndex m_dragged;
    QLine m_line;
    QRect m_parentRect;
};

// m_index becomes 1 only for 1; any other value becomes 0. Without a given root, the root comes
// from the global trees, chosen by isFavorites. When there are no trees, the model gets a null
// root.
CDlgPresets::CDlgPresets(int index, const PPtr &root, QWidget *parent)
    : QWidget(parent)
    , m_index(index == 1 ? 1 : 0)
{
    setMinimumSize(70, 120);
    PPtr shown = root;
    if (!shown) {
        const std::shared_ptr<PresetTrees> trees = GetPresetTrees();
        shown = trees ? (isFavorites() ? trees->favoritesRoot() : trees->presetsRoot()) : PPtr();
    }
    m_model = new PresetTreeModel(this);
    // A rename committed in the tree is carried out by RenameNode on the trees, with the node's
    // parent.
    m_model->setRenameHandler([](const PPtr &parentNode, const PPtr &node, const QString &text) {
        return RenameNode(parentNode, node, text);
    });
    m_model->setRoot(shown);
    m_tree = new PresetTreeView(*this);
    m_tree->setModel(m_model);
    m_tree->expand(m_model->rootIndex());
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CDlgPresets::onContextMenu);

    // From left to right: Add Opened Folders (Favorites), Insert, Rename, Delete, Edit, Apply.
    m_toolBar = new MiscMFC::CDlgToolBar(this);
    const QImage strip = ToolBarStrip();
    if (isFavorites())
        m_toolBar->AddButton(CmdAddOpenedFolders, QStringLiteral("Add Opened Folders To Favorites"), 4, strip,
                             25, 25);
    m_toolBar->AddButton(CmdInsert, QStringLiteral("Insert"), 0, strip, 25, 25);
    m_toolBar->AddButton(CmdRename, QStringLiteral("Rename"), 5, strip, 25, 25);
    m_toolBar->AddButton(CmdDelete, QStringLiteral("Delete"), 1, strip, 25, 25);
    m_toolBar->AddButton(CmdEdit, QStringLiteral("Edit"), 3, strip, 25, 25);
    m_toolBar->AddButton(CmdApply, isFavorites() ? QStringLiteral("Open Bookmark") : QStringLiteral("Apply"),
                         2, strip, 25, 25);
    // Every button needs a selected row. Insert opens the insert menu under its button instead of
    // running a command.
    connect(m_toolBar, &MiscMFC::CDlgToolBar::command, this, [this](unsigned id) {
        const QModelIndex item = selectedItem();
        if (!item.isValid())
            return;
        if (id == CmdInsert)
            showInsertMenu(item);
        else
            ExecuteCommand(int(id), item);
    });

    // The tip appears after a second and hides after ten seconds.
    m_tip = new MiscMFC::CToolTipCtrlTracking(this);
    m_tip->setMaxTipWidth(500);
    m_tip->setDelays({1000, 1000, 10000});
    // Buttons are shown or hidden before the layout, because the tool bar's visibility decides how
    // tall the tree is.
    UpdateButtons();
    layoutChildren();
}

CDlgPresets::~CDlgPresets()
{
    // Stops any preview this panel started.
    if (const PanelServices &s = services(); s.previewPreset)
        s.previewPreset(PPtr());
}

QTreeView *CDlgPresets::treeView() const
{
    return m_tree;
}

// With no filesSelected service, no files count as selected.
bool CDlgPresets::filesSelected() const
{
    return services().filesSelected && services().filesSelected();
}

// Selection is single, so the first selected index is the only one.
QModelIndex CDlgPresets::selectedItem() const
{
    const QModelIndexList selected = m_tree->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

void CDlgPresets::selectItem(const QModelIndex &item)
{
    if (!item.isValid())
        return;
    m_tree->setCurrentIndex(item);
    m_tree->scrollTo(item);
    UpdateButtons();
}

// When the parent has no row, or the node already has a row under it, nothing is inserted. The
// model's lookup of the node under that parent row is returned instead.
QModelIndex CDlgPresets::AddNodeItem(const PPtr &parent, const PPtr &node)
{
    const QModelIndex parentRow = m_model->findNode(m_model->rootIndex(), parent);
    if (!parentRow.isValid() || m_model->findNode(parentRow, node).isValid())
        return m_model->findNode(parentRow, node);
    return m_model->insertNode(parentRow, node);
}

// In the favorites panel, Apply (opening a bookmark) doesn't need selected files. Commands not
// listed are never available.
bool CDlgPresets::IsCommandAvailable(int command, const PPtr &node) const
{
    switch (command) {
    case CmdApply:
        return CanApplyNode(node, isFavorites() || filesSelected());
    case CmdEdit:
        return CanEditNode(node);
    case CmdDelete:
    case CmdDuplicate:
        return node && !IsFixedFolder(node);
    case CmdRename:
        return CanRenameNode(node);
    case CmdInsert:
        return OffersInsert(node);
    case CmdAddOpenedFolders:
        return true;
    default:
        return false;
    }
}

// Each command's button is shown only when that command is available for the selected node. Apply
// also needs a row below the top level. In favorites, Add Opened Folders is always shown. The
// layout is redone since the tool bar's size may change.
void CDlgPresets::UpdateButtons()
{
    if (!m_toolBar || !m_tree) // the view reports its first current row while it is being set up
        return;
    const QModelIndex item = selectedItem();
    const PPtr node = m_model->nodeOf(item);
    // Apply needs a node below the root.
    const bool hasParent = item.isValid() && item.parent().isValid();
    for (int command : {CmdApply, CmdEdit, CmdDelete, CmdRename, CmdInsert}) {
        bool shown = node && IsCommandAvailable(command, node);
        if (command == CmdApply)
            shown = shown && hasParent;
        m_toolBar->ShowButton(unsigned(command), shown);
    }
    if (isFavorites())
        m_toolBar->ShowButton(CmdAddOpenedFolders, true);
    layoutChildren();
}

// The tree fills the panel with a 1-pixel inset down to the tool bar's top, or down to the bottom
// when the bar is hidden. Example: a 200×300 panel whose bar starts at y 270 gives a tree 197 wide
// and 268 high.
void CDlgPresets::layoutChildren()
{
    const int w = width();
    const int h = height();
    m_toolBar->MoveTo(w - 5, h - 1);
    const int barTop = m_toolBar->isVisible() ? m_toolBar->y() : h;
    m_tree->setGeometry(1, 1, std::max(0, w - 3), std::max(0, barTop - 2));
}

void CDlgPresets::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Enter on the panel applies the selected row, like Enter inside the tree.
void CDlgPresets::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ExecuteCommand(CmdApply, selectedItem());
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returns false when the command was refused or did nothing; every path needs a node. Rename opens
// the tree's in-place editor, and the model's rename handler carries it out. Duplicate adds the
// copy's row under the same parent row and selects it.
bool CDlgPresets::ExecuteCommand(int command, const QModelIndex &item)
{
    const PPtr node = m_model->nodeOf(item);
    if (!node)
        return false;
    switch (command) {
    case CmdApply:
        if (!CanApplyNode(node, filesSelected()))
            return false;
        node->Apply(node);
        return true;
    case CmdEdit:
        return editItem(item);
    case CmdDelete:
        return deleteItem(item);
    case CmdRename:
        if (!CanRenameNode(node))
            return false;
        m_tree->setCurrentIndex(item);
        m_tree->edit(item);
        return true;
    case CmdDuplicate: {
        const PPtr copy = DuplicateNode(node, m_model->parentNodeOf(item));
        if (!copy)
            return false;
        selectItem(m_model->insertNode(item.parent(), copy));
        return true;
    }
    case CmdSetDefaultRename: {
        const Preset::Fields f = node->snapshot();
        // Only a set-attribute node on the file name has an expression usable as the default
        // rename. That expression is written into the settings.
        if (f.type != TypeSetAttribute || f.field != FieldFileName)
            return false;
        if (const Settings::RootPtr settings = PanelSettings())
            *settings->GetStringById(kDefaultRenameSetting) = f.expression;
        return true;
    }
    case CmdSkipTask:
        ToggleSkipped(node);
        m_model->refresh(item);
        return true;
    case CmdMacroConfirmation:
        ToggleNoConfirmation(node);
        return true;
    case CmdInsert:
        showInsertMenu(item);
        return true;
    case CmdAddOpenedFolders:
        if (services().addOpenedFoldersToFavorites)
            services().addOpenedFoldersToFavorites();
        return true;
    default:
        break;
    }
    // Marker ids map to values by offset, so CmdMarkerClear is 0 (clear) and CmdMarkerClear + 3
    // sets 3. This is done only for marker nodes.
    if (command >= CmdMarkerClear && command <= CmdMarkerLast && node->snapshot().type == TypeMarker) {
        SetMarkerValue(node, command - CmdMarkerClear);
        m_model->refresh(item);
        return true;
    }
    if (NewNodeFor(command))
        return newNode(command, item);
    return true; // the ids without a command do nothing, as the tool bar expects
}

// The editor returns true when OK changed the node. Only then is the row redrawn from the node.
bool CDlgPresets::editItem(const QModelIndex &item)
{
    const PPtr node = m_model->nodeOf(item);
    if (!CanEditNode(node) || !editor())
        return false;
    if (!editor()(this, node))
        return false;
    m_model->refresh(item);
    return true;
}

// A refused delete stops here. NoQuestion counts as confirmed. Ask uses the askYesNo service, or a
// Yes/No message box without it. The answer is then passed to DeleteNode, and the row is removed
// only when the trees' delete succeeded.
bool CDlgPresets::deleteItem(const QModelIndex &item)
{
    const PPtr node = m_model->nodeOf(item);
    const PPtr parentNode = m_model->parentNodeOf(item);
    // Roots and category folders are refused here, whatever asked for the delete.
    const DeleteCheck check = CheckDelete(node, parentNode);
    if (check == DeleteCheck::Refused)
        return false;
    bool confirmed = check == DeleteCheck::NoQuestion;
    if (check == DeleteCheck::Ask) {
        const QString question = QStringLiteral("Delete selected item and all its content?");
        confirmed = services().askYesNo
                        ? services().askYesNo(this, question)
                        : QMessageBox::question(this, QApplication::applicationName(), question,
                                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    if (!DeleteNode(node, parentNode, m_model->root(), confirmed))
        return false;
    m_model->removeNodeRow(item);
    UpdateButtons();
    return true;
}

// Where the new node goes depends on the clicked node and its parent. Kinds that open the editor
// are edited before insertion, so cancelling leaves the trees untouched. The new row goes under
// the clicked row when that node is the new parent, and beside it otherwise. A named, renamable
// node that skipped the editor opens straight into in-place rename.
bool CDlgPresets::newNode(int command, const QModelIndex &item)
{
    const std::optional<NewNodeKind> kind = NewNodeFor(command);
    const PPtr on = m_model->nodeOf(item);
    const std::optional<Placement> place = NewNodePlace(on, m_model->parentNodeOf(item));
    if (!kind || !place)
        return false;
    const PPtr made = MakeNewNode(*kind);
    if (!CanInsertNode(place->parent, made))
        return false;
    const bool edited = kind->opensEditor && editor();
    if (edited && !editor()(this, made))
        return false;
    place->parent->InsertChild(made, place->after);
    const QModelIndex parentRow = place->parent == on ? item : item.parent();
    const QModelIndex row = m_model->insertNode(parentRow, made);
    selectItem(row);
    if (!edited && CanRenameNode(made) && !made->snapshot().name.isEmpty())
        m_tree->edit(row);
    return true;
}

// Example: with the Insert button's bottom-right at global (300, 400) and a menu 120 wide, the
// menu opens at (180, 400). Without that button, the panel's bottom-right corner is used.
void CDlgPresets::showInsertMenu(const QModelIndex &item)
{
    const PPtr node = m_model->nodeOf(item);
    if (!OffersInsert(node))
        return;
    QMenu menu(this);
    AddPresetMenuItems(&menu, BuildInsertMenu(node, isFavorites()));
    if (menu.isEmpty())
        return;
    // The menu's top-right corner at the Insert button's bottom-right corner.
    QPoint at = mapToGlobal(QPoint(width(), height()));
    if (MiscMFC::CButtonBitmap *button = m_toolBar->button(CmdInsert))
        at = button->mapToGlobal(QPoint(button->width(), button->height()));
    at.rx() -= menu.sizeHint().width();
    runChosen(menu.exec(at), item);
}

// Actions without data, such as cancelled menus or entries with no command, do nothing.
bool CDlgPresets::runChosen(QAction *chosen, const QModelIndex &item)
{
    if (!chosen || !chosen->data().isValid())
        return false;
    return ExecuteCommand(chosen->data().toInt(), item);
}

// The caller owns the returned menu, and a row without a node gets none. Apply is enabled only in
// favorites or with files selected, and only when the node allows it.
QMenu *CDlgPresets::buildContextMenu(const QModelIndex &item, QWidget *parent)
{
    const PPtr node = m_model->nodeOf(item);
    if (!node)
        return nullptr;
    auto *menu = new QMenu(parent);
    const auto add = [menu](const QString &text, int id, bool enabled) {
        QAction *action = menu->addAction(text);
        action->setData(id);
        action->setEnabled(enabled);
        return action;
    };
    const bool fixed = IsFixedFolder(node);
    add(isFavorites() ? QStringLiteral("Open Bookmark") : QStringLiteral("Apply"), CmdApply,
        CanApplyNode(node, isFavorites() || filesSelected()) && (isFavorites() || filesSelected()));
    add(QStringLiteral("Edit"), CmdEdit, CanEditNode(node) && editor());
    add(QStringLiteral("Delete"), CmdDelete, !fixed);
    add(QStringLiteral("Rename"), CmdRename, CanRenameNode(node));
    add(QStringLiteral("Duplicate"), CmdDuplicate, !fixed);

    // The insert menu of the node, or of its parent beside which new nodes then go.
    const PPtr parentNode = m_model->parentNodeOf(item);
    // New nodes go into the node itself when it offers insertion, else beside it in its parent.
    // The title says which case applies for macros.
    PPtr target;
    if (OffersInsert(node))
        target = node;
    else if (OffersInsert(parentNode))
        target = parentNode;
    if (target) {
        const QList<PresetMenuItem> items = BuildInsertMenu(target, isFavorites());
        if (!items.isEmpty()) {
            QString title = QStringLiteral("Insert New");
            if (target == parentNode && isMacroOrIf(parentNode))
                title = QStringLiteral("Insert Next Action");
            else if (isMacroOrIf(node))
                title = QStringLiteral("Insert Action in Macro");
            menu->addSeparator();
            AddPresetMenuItems(menu->addMenu(title), items);
        }
    }

    const Preset::Fields f = node->snapshot();
    bool separated = false;
    // Adds one separator before the first of the extra sections below, and none when no such
    // section appears.
    const auto separate = [&] {
        if (!separated)
            menu->addSeparator();
        separated = true;
    };
    if (f.type == TypeSetAttribute && f.field == FieldFileName) {
        separate();
        add(QStringLiteral("Set Default Rename Expression"), CmdSetDefaultRename, true);
    }
    if (isMacroOrIf(node)) {
        separate();
        QAction *confirm = add(QStringLiteral("Macro Requires Confirmation"), CmdMacroConfirmation, true);
        confirm->setCheckable(true);
        confirm->setChecked(!(f.flags & FlagNoConfirmation));
    }
    if (isMacroOrIf(parentNode)) {
        separate();
        QAction *skip = add(QStringLiteral("Skip Task (Comment Out Line)"), CmdSkipTask, true);
        skip->setCheckable(true);
        skip->setChecked(f.flags & FlagCommentedOut);
    }
    if (f.type == TypeMarker) {
        separate();
        QMenu *markers = menu->addMenu(QStringLiteral("Set Marker"));
        // Eleven entries: Clear for 0, then letters from 0x40 + m, so 1 is 'A' and 10 is 'J'. The
        // entry checked is the one matching the low four bits of the flags.
        for (int m = 0; m <= 10; ++m) {
            QAction *action =
                markers->addAction(m == 0 ? QStringLiteral("Clear") : QString(QChar(char16_t(0x40 + m))));
            action->setData(CmdMarkerClear + m);
            action->setCheckable(true);
            action->setChecked(int(f.flags & 0xF) == m);
        }
    }
    return menu;
}

// The menu runs its own event loop, during which the model may change. A persistent index keeps
// the clicked row, and the choice runs only if that row still exists. The unique_ptr deletes the
// menu afterwards.
void CDlgPresets::onContextMenu(const QPoint &pos)
{
    const QModelIndex item = m_tree->indexAt(pos);
    if (!item.isValid())
        return;
    std::unique_ptr<QMenu> menu(buildContextMenu(item, this));
    if (!menu)
        return;
    const QPersistentModelIndex kept(item);
    QAction *chosen = menu->exec(m_tree->viewport()->mapToGlobal(pos));
    if (kept.isValid())
        runChosen(chosen, kept);
}

// Every hover event refreshes the status hint. Without a node, the tip hides and the preview is
// cleared. Otherwise the node's details fill the tip over the row and the node is previewed. In
// the presets panel with no files selected, the preview balloon is shown once per run.
void CDlgPresets::onHover(const QModelIndex &item, const QRect &row)
{
    const PanelServices &s = services();
    if (s.setStatusText)
        s.setStatusText(QLatin1String(isFavorites() ? kFavoritesHint : kPresetsHint));
    const PPtr node = m_model->nodeOf(item);
    if (!node) {
        m_tip->Hide();
        if (s.previewPreset)
            s.previewPreset(PPtr());
        return;
    }
    QString text;
    node->GetDetails(text, true);
    m_tip->ShowAt(text, row, 5);
    if (s.previewPreset)
        s.previewPreset(node);
    if (!isFavorites() && g_showPreviewTip && !filesSelected() && s.showBalloon) {
        g_showPreviewTip = false;
        s.showBalloon(QLatin1String(kPreviewTip));
    }
}

} // namespace Presets
