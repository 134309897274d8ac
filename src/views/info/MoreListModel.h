#pragma once

#include <QAbstractTableModel>
#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

// One row of the More page: an extended attribute, marked when some selected files cannot
// hold it.
struct MoreListItem {
    int attribute = 0;
    bool someUnsupported = false;

    bool operator==(const MoreListItem &) const = default;
};

// The extended attributes, in display order, that at least one kind of the selection holds.
// `kinds`: the real tag kinds of the selection (bits 1 to 32); `virtualFiles`: whether files
// with no tag of their own are among them (one kind more, holding what the session gives it).
std::vector<MoreListItem> BuildMoreList(uint32_t kinds, bool virtualFiles);

// The More page's table: column 0 the attribute's name, column 1 the editor's text for the
// selection, read afresh whenever the view asks. An edit of column 1 goes to the setter (the
// editor compiles it as an expression for every selected file), so the model never stores a
// value. No widgets; UI thread.
class MoreListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using RowText = std::function<QString(int attribute)>;
    using SetValue = std::function<void(int attribute, const QString &text)>;
    using ValueKnown = std::function<bool(int attribute)>;

    // Column 0: the hint over the not-supported mark, empty without a mark.
    static constexpr int MarkTipRole = Qt::UserRole + 1;
    // The mark's width at the name cell's left edge.
    static constexpr int kMarkZone = 15;

    static const QColor &severalFilesColor();

    explicit MoreListModel(QObject *parent = nullptr);

    void setRowText(RowText rowText) { m_rowText = std::move(rowText); }
    void setSetValue(SetValue setValue) { m_setValue = std::move(setValue); }
    // Whether the attribute's text can be had at once; until then the value is blank and cannot
    // be edited (an edit started from a blank would write the blank over every file).
    void setValueKnown(ValueKnown known) { m_known = std::move(known); }
    void setItems(std::vector<MoreListItem> items);
    const std::vector<MoreListItem> &items() const { return m_items; }
    // While several files are selected the values are drawn grey.
    void setSeveralFiles(bool several);
    // The texts may have changed: the view asks again.
    void refreshValues();
    void refreshValue(int row);
    // The row listing `attribute`, or -1.
    int rowOf(int attribute) const;
    int attributeAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<MoreListItem> m_items;
    RowText m_rowText;
    SetValue m_setValue;
    ValueKnown m_known;
    bool m_severalFiles = false;
    QImage m_mark;
    QImage m_blank;
};
