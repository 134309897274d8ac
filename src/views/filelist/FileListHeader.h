#pragma once

#include <QHeaderView>

// The file list's column header: columns can be dragged into another order and resized, except
// the state column, which keeps its place in front and its width. UI thread only.
class FileListHeader final : public QHeaderView {
    Q_OBJECT
public:
    explicit FileListHeader(QWidget *parent = nullptr);

    // Fixes the state column's size again (after the columns were rebuilt).
    void fixStateColumn();
    // Keeps the selection the header made for itself, which stays empty, rather than the list's.
    // The header highlights no column, yet at each paint Qt's header works out which columns are
    // selected whole by going over every selected range for each section: with a long scattered
    // selection (a sort leaves one) that was a third of a repaint of the list.
    void setSelectionModel(QItemSelectionModel *selectionModel) override;

private:
    void keepStateColumnFirst(int logical, int oldVisual, int newVisual);
};
