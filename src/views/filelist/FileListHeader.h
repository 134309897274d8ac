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

private:
    void keepStateColumnFirst(int logical, int oldVisual, int newVisual);
};
