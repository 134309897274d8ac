#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

class CMediaFile;
class ColumnLayout;

// Would-be texts the change preview shows in cells of the file list; the presets layer provides
// it. UI thread only.
class CellPreview {
public:
    virtual ~CellPreview() = default;
    // Whether the cell is previewed; when it is and `text` is given, the would-be text.
    virtual bool previewText(int row, int column, QString *text) const = 0;
};

// The rows of the file list: one media file per row, each held through the list's holder bit.
// Cell texts are not stored: they are asked of each file's value cache when a cell is shown. A
// hash from file to row is kept beside the rows so that every lookup by file is O(1). Rows
// change on the UI thread only, under a lock that the lookups other threads make also take; row
// refreshes may be asked for from any thread and are delivered to the UI thread together.
class FileListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        FileRole = Qt::UserRole + 1, // CMediaFile * of the row
        FieldRole,                   // attribute of the column
        PreviewRole,                 // whether the change preview shows a would-be text
    };

    explicit FileListModel(const ColumnLayout &layout, QObject *parent = nullptr);
    ~FileListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // --- lookups, from any thread
    int count() const { return m_count.load(); }
    CMediaFile *fileAt(int row) const;
    // The file's row, -1 when it is not listed.
    int rowOf(const CMediaFile *file) const;
    bool rowHolds(int row, const CMediaFile *file) const;

    // --- changes, UI thread
    // Lists the files at `position` (-1, or past the end: at the end) in one insertion, leaving
    // out files already listed and repeats. Each listed file gets the list's holder bit. Returns
    // how many were listed.
    int insertFiles(const std::vector<CMediaFile *> &files, int position = -1);
    // Takes the rows out of the list in one removal and returns their files in row order; they
    // still carry the list's holder bit, which the caller clears.
    std::vector<CMediaFile *> takeRows(std::vector<int> rows);
    // Orders the rows by CMediaFile::Compare of the attribute, keeping rows that compare equal in
    // their order; selection and other persistent indexes follow their files.
    void sortByField(int field, bool ascending);
    // The same for a click: a long list is ordered on a worker while the window answers, and the
    // order is applied when it is ready (rows listed meanwhile follow it, rows gone are left out).
    // A newer sort replaces one still running. `done` runs on the UI thread when this sort ends
    // (applied, or replaced by a newer one).
    void sortByFieldSoon(int field, bool ascending, std::function<void()> done = {});
    bool isSorting() const { return m_sortsRunning > 0; }
    // Lists this long or longer are sorted on a worker: shorter ones take less than a frame.
    static constexpr int kSortOnWorkerRows = 5000;
    // Puts the rows in `order` (the listed files, each once) as one layout change; selection
    // and other persistent indexes follow their files. Any other list is refused.
    bool reorder(std::vector<CMediaFile *> order);
    // The column layout changed: the columns after the state column are rebuilt.
    void columnsChanged();
    void setPreview(const CellPreview *preview) { m_preview = preview; }

    // From any thread: the file's row is redrawn soon. Requests are gathered and delivered on the
    // UI thread together, as one change per run of adjacent rows.
    void refreshFile(CMediaFile *file);
    // The state column's icons depend on a setting that changed: all of them are drawn again.
    void refreshStateColumn();

signals:
    void countChanged(int count);
    // Around every reorder of the rows (a sort, a move): sent just before its layout change
    // starts, and once every row and persistent index is in its new place (before layoutChanged).
    // A view may carry its selection across by files in between: Qt's selection model would keep
    // an index for each selected row through the change and merge them back into ranges.
    void rowsAboutToBeReordered();
    void rowsReordered();
    // Sent from any thread when refreshes wait for delivery (queued to this object).
    void refreshesWaiting();

private:
    // Tells the media layer which rows the columns show, to read them with the tags.
    void shownRowsChanged() const;
    void renumberFrom(int row);
    void deliverRefreshes();
    // Reorders the rows to `order` (a permutation of the current files) as one layout change;
    // `rowOf`, when given, is the row of each file in `order`, made beforehand (it gets the old).
    // Returns the old order.
    std::vector<CMediaFile *> applyOrder(std::vector<CMediaFile *> order, QHash<const CMediaFile *, int> *rowOf = nullptr);
    // The files in the order of the attribute; any thread (the files are pinned by the caller).
    static std::vector<CMediaFile *> sortedOrder(std::vector<CMediaFile *> order, int field, bool ascending);
    // A worker's order for the rows as they are now: files gone are left out, files listed since
    // keep their order after the sorted ones.
    void applySortedOrder(const std::vector<CMediaFile *> &sorted);
    // Reads a value not in the file's memory on a worker, then redraws its row.
    void readLater(CMediaFile *file, int field) const;

    const ColumnLayout &m_layout;
    const CellPreview *m_preview = nullptr;
    int m_columnCount = 0;

    // Written on the UI thread under m_lock; read there without it.
    mutable std::mutex m_lock;
    std::vector<CMediaFile *> m_files;
    QHash<const CMediaFile *, int> m_rowOf;
    std::atomic<int> m_count{0};
    uint32_t m_sortGeneration = 0; // the latest sort asked for; older results are dropped
    uint64_t m_membership = 0;     // moves on whenever files are listed or taken out
    int m_sortsRunning = 0;
    // Files taken out of the list while a worker sorts: the worker may still read them, so each
    // is pinned until no sort runs. Every file a sort was given is listed or here; the files are
    // not pinned one by one when a sort starts (a long list would hold the window).
    struct KeptForSorts {
        std::vector<CMediaFile *> files;
        ~KeptForSorts();
    };
    std::shared_ptr<KeptForSorts> m_keptForSorts;
    mutable std::unordered_set<const CMediaFile *> m_reading; // files read by readLater now

    static constexpr int kRefreshGatherMs = 10;
    QTimer m_refreshTimer;
    std::mutex m_refreshLock;
    std::vector<CMediaFile *> m_refreshes; // may hold files deleted since; used only as keys
    bool m_refreshPosted = false;
};
