#include "FileListHeader.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>

FileListHeader::FileListHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    // The marker column is 15 pixels wide and the state column 24; the style's minimum is wider.
    setMinimumSectionSize(8);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(this, &QHeaderView::sectionMoved, this, &FileListHeader::keepStateColumnFirst);
}

void FileListHeader::fixStateColumn()
{
    if (count() > 0)
        setSectionResizeMode(0, QHeaderView::Fixed);
}

void FileListHeader::setSelectionModel(QItemSelectionModel *selectionModel)
{
    if (selectionModel && selectionModel->parent() != this)
        return;
    QHeaderView::setSelectionModel(selectionModel);
}

void FileListHeader::keepStateColumnFirst(int logical, int oldVisual, int newVisual)
{
    // Qt offers no veto before a move; the refused move is undone at once.
    if (logical != 0 && newVisual != 0)
        return;
    const QSignalBlocker blocker(this);
    moveSection(newVisual, oldVisual);
}
