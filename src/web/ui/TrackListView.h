#pragma once

#include "web/TrackPlacement.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>

namespace MiscMFC {
class CToolTipCtrlTracking;
}

namespace TagFromWeb {

// The Tag From Web track list's rows and cells as a table model: tracks, the mark row, files set
// aside. Colours, tips and header check boxes come from the track table.
class TrackListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    TrackListModel(TrackTable &table, QStringList headers, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Drags the file of row `from` onto row `to` (-1 outside the list).
    bool moveFile(int from, int to);
    // Toggles a column's check box; -1 when it has none.
    int toggleColumn(int column);
    // The table changed underneath (a new record).
    void reload();
    // Shows another table (the next record's), with its column headers.
    void setTable(TrackTable &table, QStringList headers);

    TrackTable &table() { return *m_table; }

private:
    TrackTable *m_table;
    QStringList m_headers;
};

// The list: a header whose clicks toggle the column check boxes, files dragged by their
// "Selected Files" cell from row to row, the mark row drawn as one framed, hatched band across
// the visible width, and a tip beside the cell under the mouse saying what Set Tags will do
// with it.
class TrackListView final : public QTableView {
    Q_OBJECT
public:
    explicit TrackListView(TrackListModel *model, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool isDraggable(const QModelIndex &index) const;
    // The user drags the file of row `from` up or down the "Selected Files" column to another row.
    void moveFileByHand(int from);
    bool hasTip(const QModelIndex &index) const;
    void showCellTip(const QModelIndex &index);
    void forgetTip();

    TrackListModel *m_model;
    MiscMFC::CToolTipCtrlTracking *m_tip = nullptr;
    // The last cell asked and its tip, so moves within a cell do not rebuild the text.
    int m_tipRow = -1;
    int m_tipColumn = -1;
    QString m_tipText;
};

} // namespace TagFromWeb
