#pragma once

#include "views/shared/CellTexts.h"

#include <QStyledItemDelegate>

class FileListModel;

// Paints the file list's cells: state colours and tinted backgrounds, selected rows darker with a
// grid line on top and right, the state icon, attribute icons at the right of their cells, the
// marker swatch and the feature letters as icons. UI thread only.
class FileListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FileListDelegate(const FileListModel &model, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    const FileListModel &m_model;
    mutable CellTexts m_texts;
};
