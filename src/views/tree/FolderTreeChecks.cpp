/*
 * Keeps the folder tree's check marks in step with the file list. Commands ask the list first and
 * change the model's marks only when the list went along. The marking pass instead rebuilds every
 * mark from the list, one folder per event-loop turn, and a generation counter lets a newer pass
 * cut off an older one.
 */
#include "FolderTreeChecks.h"

#include "FolderTreeModel.h"

#include <QFileInfo>
#include <QTimer>

FolderTreeChecks::ClickAction FolderTreeChecks::decideClick(bool shift, bool ctrl, bool onBox, bool checked)
{
    // Shift wins over everything. Ctrl acts like a click on the box, so Ctrl away from the box
    // still toggles.
    if (shift)
        return ClickAction::CheckRange;
    if (!onBox && !ctrl)
        return ClickAction::Select;
    return checked ? ClickAction::Uncheck : ClickAction::Check;
}

FolderTreeChecks::FolderTreeChecks(FolderTreeModel &model, FolderTreeList &list, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_list(list)
{}

void FolderTreeChecks::CheckFolder(const QModelIndex &item, bool withSubfolders, const QModelIndex &caret)
{
    if (!item.isValid())
        return;
    // The caret is checked without sub-folders and opens nothing, since its files are already in
    // the list.
    if (m_list.openedFolders().size() == 1 && caret.isValid() && caret != item)
        m_model.setCheckState(caret, true, false);
    m_model.setCheckState(item, true, withSubfolders);
    m_list.openFolders({m_model.pathOf(item)}, withSubfolders);
}

bool FolderTreeChecks::UncheckFolder(const QModelIndex &item, bool withSubfolders)
{
    // The list is asked first. When it refuses, or the item is invalid, the mark stays as it was.
    if (!item.isValid() || !m_list.removeFolderFiles(m_model.pathOf(item), withSubfolders))
        return true;
    m_model.setCheckState(item, false, withSubfolders);
    return false;
}

bool FolderTreeChecks::SelectFolder(const QModelIndex &item, bool force, bool withSubfolders)
{
    if (!item.isValid())
        return false;
    if (m_model.isChecked(item) && !force)
        return true;
    // Clearing comes before unchecking, so a kept list also keeps its marks.
    if (!m_list.clearList())
        return false;
    m_model.uncheckAll();
    m_model.setCheckState(item, true, withSubfolders);
    m_list.openFolders({m_model.pathOf(item)}, withSubfolders);
    return true;
}

bool FolderTreeChecks::CheckRange(const QModelIndexList &visibleRange, bool check, bool withSubfolders)
{
    if (visibleRange.isEmpty())
        return false;
    QStringList folders;
    QModelIndexList handled;
    QModelIndex lastHandled;
    for (const QModelIndex &item : visibleRange) {
        // With sub-folders, the folders right below one handled are covered by it.
        if (withSubfolders && lastHandled.isValid() && item.parent() == lastHandled)
            continue;
        // A skipped child does not become lastHandled, so its own children are judged against the
        // earlier item. Items that are not folders still become lastHandled.
        lastHandled = item;
        if (!QFileInfo(m_model.pathOf(item)).isDir())
            continue;
        folders.append(m_model.pathOf(item));
        handled.append(item);
    }
    if (check) {
        // Checking marks every folder first, then opens them all in one openFolders call.
        for (const QModelIndex &item : std::as_const(handled))
            m_model.setCheckState(item, true, withSubfolders);
        m_list.openFolders(folders, withSubfolders);
        return true;
    }
    for (const QModelIndex &item : std::as_const(handled)) {
        // Unchecking goes folder by folder, and UncheckFolder returns true when the user kept the
        // files.
        if (UncheckFolder(item, withSubfolders))
            break; // cancelled: the rest keep their files and marks
    }
    return true;
}

bool FolderTreeChecks::UncheckAll()
{
    if (!m_list.clearList())
        return false;
    m_model.uncheckAll();
    return true;
}

void FolderTreeChecks::RefreshItem(const QModelIndex &item)
{
    // An invalid item stands for the root: it has no mark of its own, and its children are always
    // walked.
    if (item.isValid())
        m_model.setCheckState(item, m_list.isFolderOpened(m_model.pathOf(item)), false);
    // A collapsed item stops the walk, so children that are not loaded are never populated here.
    if (item.isValid() && !m_model.isExpanded(item))
        return;
    if (item.isValid())
        m_model.populateChildren(item);
    for (int row = 0; row < m_model.rowCount(item); ++row)
        RefreshItem(m_model.index(row, 0, item));
}

void FolderTreeChecks::MarkListedFolders()
{
    // Bumping the generation makes every step queued by an earlier pass return at once.
    const uint64_t generation = ++m_generation;
    m_pending = m_list.openedFolders();
    m_next = 0;
    m_last = QPersistentModelIndex();
    // A restart while a pass is running emits no second markingStarted.
    if (!m_marking) {
        m_marking = true;
        emit markingStarted();
    }
    m_model.uncheckAll();
    QTimer::singleShot(0, this, [this, generation] { markStep(generation); });
}

void FolderTreeChecks::markStep(uint64_t generation)
{
    if (generation != m_generation)
        return; // a newer pass took over
    if (m_next < m_pending.size()) {
        // A path the model cannot find is skipped and leaves m_last as it was.
        const QModelIndex item = m_model.findItemByPath(m_pending.at(m_next++), FolderTreeModel::FindExpand);
        if (item.isValid()) {
            m_model.setCheckState(item, true, false);
            m_last = item;
        }
        QTimer::singleShot(0, this, [this, generation] { markStep(generation); });
        return;
    }
    m_marking = false;
    // m_last is a persistent index, so it follows rows that moved during the pass. It stays
    // invalid when no folder was found.
    emit markingFinished(m_last);
}
