#include "FileListModel.h"
#include "platform/threads/JobPool.h"

#include "ColumnLayout.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/SortKeys.h"
#include "platform/threads/HandOff.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <numeric>
#include <optional>
#include <thread>
#include <unordered_set>

#include <sys/resource.h>

namespace {

// How much lower than the window's thread the threads that make a long list's sort keys run.
constexpr int kHelperNice = 10;

// A stable merge sort whose every step stays inside its ranges. Values may change on worker
// threads while a list is sorted (tags being read), so the comparison need not be consistent,
// and an insertion step that relies on it for its bounds could run off the range.
template <class Less> void guardedStableSort(std::vector<CMediaFile *> &items, Less less)
{
    const size_t n = items.size();
    std::vector<CMediaFile *> buffer(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            const size_t middle = std::min(left + width, n);
            const size_t right = std::min(left + 2 * width, n);
            std::merge(items.begin() + ptrdiff_t(left), items.begin() + ptrdiff_t(middle),
                       items.begin() + ptrdiff_t(middle), items.begin() + ptrdiff_t(right),
                       buffer.begin() + ptrdiff_t(left), less);
        }
        items.swap(buffer);
    }
}

} // namespace

FileListModel::FileListModel(const ColumnLayout &layout, QObject *parent)
    : QAbstractTableModel(parent)
    , m_layout(layout)
    , m_columnCount(layout.count())
{
    // Requests gather for a moment before they are delivered: a worker moving or saving file
    // after file then wakes the window once per delivery, not once per file.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kRefreshGatherMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &FileListModel::deliverRefreshes);
    connect(this, &FileListModel::refreshesWaiting, &m_refreshTimer, qOverload<>(&QTimer::start),
            Qt::QueuedConnection);
    shownRowsChanged();
}

void FileListModel::shownRowsChanged() const
{
    // What the columns show is read with every file's tags: a row painted later needs no parse.
    std::vector<int> rows;
    for (const ColumnLayout::Column &column : m_layout.columns())
        rows.push_back(column.field);
    CMediaFile::SetRowsReadWithTags(rows);
}

FileListModel::~FileListModel() = default;

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columnCount;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= int(m_files.size()))
        return {};
    const int field = m_layout.FieldOfColumn(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        QString preview;
        if (m_preview && m_preview->previewText(row, index.column(), &preview))
            return preview;
        // The marker swatch and the feature letters are painted; their texts only hold room.
        switch (field) {
        case 0:
            return QString();
        case FieldMarker:
            return QStringLiteral(" ");
        case FieldFeatures:
            return QString(12, QLatin1Char(' '));
        default: {
            // A value not in memory is read on a worker (the file may be large, or a save may
            // hold it): the cell shows it once read.
            CMediaFile *file = m_files[size_t(row)];
            if (!file->IsFieldKnown(field)) {
                readLater(file, field);
                return QString();
            }
            return file->GetField(field);
        }
        }
    }
    case Qt::TextAlignmentRole:
        return int(ColumnLayout::alignment(field));
    case FieldRole:
        return field;
    case PreviewRole:
        return m_preview != nullptr && m_preview->previewText(row, index.column(), nullptr);
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columnCount)
        return {};
    const int field = m_layout.FieldOfColumn(section);
    switch (role) {
    case Qt::DisplayRole:
        return field == 0 ? QString() : ColumnLayout::headerText(field);
    case Qt::TextAlignmentRole:
        return int(ColumnLayout::alignment(field));
    case FieldRole:
        return field;
    default:
        return {};
    }
}

CMediaFile *FileListModel::fileAt(int row) const
{
    std::lock_guard lock(m_lock);
    return row >= 0 && row < int(m_files.size()) ? m_files[size_t(row)] : nullptr;
}

int FileListModel::rowOf(const CMediaFile *file) const
{
    std::lock_guard lock(m_lock);
    return m_rowOf.value(file, -1);
}

bool FileListModel::rowHolds(int row, const CMediaFile *file) const
{
    std::lock_guard lock(m_lock);
    return row >= 0 && row < int(m_files.size()) && m_files[size_t(row)] == file;
}

int FileListModel::insertFiles(const std::vector<CMediaFile *> &files, int position)
{
    std::vector<CMediaFile *> fresh;
    fresh.reserve(files.size());
    std::unordered_set<const CMediaFile *> seen;
    for (CMediaFile *file : files) {
        if (!file || m_rowOf.contains(file))
            continue;
        if (files.size() > 1 && !seen.insert(file).second)
            continue;
        fresh.push_back(file);
    }
    if (fresh.empty())
        return 0;
    const int total = int(m_files.size());
    const int at = position < 0 || position > total ? total : position;
    const int n = int(fresh.size());
    for (CMediaFile *file : fresh)
        file->AddHolder(CMediaFile::HolderList);
    beginInsertRows(QModelIndex(), at, at + n - 1);
    {
        std::lock_guard lock(m_lock);
        m_files.insert(m_files.begin() + at, fresh.begin(), fresh.end());
        m_rowOf.reserve(qsizetype(m_files.size()));
        renumberFrom(at);
        m_count = int(m_files.size());
        ++m_membership;
    }
    endInsertRows();
    emit countChanged(count());
    return n;
}

std::vector<CMediaFile *> FileListModel::takeRows(std::vector<int> rows)
{
    const int total = int(m_files.size());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [total](int r) { return r < 0 || r >= total; }),
               rows.end());
    if (rows.empty())
        return {};
    const int n = int(rows.size());
    if (rows.back() - rows.front() + 1 != n) {
        // Scattered rows: one layout change gathers them at the end (the other rows keep their
        // order), and one removal takes them there.
        std::vector<bool> going(size_t(total), false);
        for (int r : rows)
            going[size_t(r)] = true;
        std::vector<CMediaFile *> order;
        order.reserve(size_t(total));
        for (int r = 0; r < total; ++r)
            if (!going[size_t(r)])
                order.push_back(m_files[size_t(r)]);
        for (int r : rows)
            order.push_back(m_files[size_t(r)]);
        applyOrder(std::move(order));
        std::vector<int> tail(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            tail[size_t(i)] = total - n + i;
        return takeRows(std::move(tail));
    }
    const int first = rows.front();
    const int last = rows.back();
    std::vector<CMediaFile *> taken;
    beginRemoveRows(QModelIndex(), first, last);
    {
        std::lock_guard lock(m_lock);
        taken.assign(m_files.begin() + first, m_files.begin() + last + 1);
        if (m_keptForSorts) {
            // A worker sorting the rows may still read these files.
            for (CMediaFile *file : taken)
                file->Pin();
            m_keptForSorts->files.insert(m_keptForSorts->files.end(), taken.begin(), taken.end());
        }
        m_files.erase(m_files.begin() + first, m_files.begin() + last + 1);
        for (CMediaFile *file : taken)
            m_rowOf.remove(file);
        renumberFrom(first);
        m_count = int(m_files.size());
        ++m_membership;
    }
    endRemoveRows();
    emit countChanged(count());
    return taken;
}

void FileListModel::readLater(CMediaFile *file, int field) const
{
    if (!m_reading.insert(file).second)
        return;
    file->Pin();
    QPointer<FileListModel> model(const_cast<FileListModel *>(this));
    // Waits for a save of the file, if one holds it.
    platform::jobPool()->start(platform::handOff([file, field, model] {
        file->GetField(field);
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([file, model] {
                                      if (model) {
                                          model->m_reading.erase(file);
                                          model->refreshFile(file);
                                      }
                                      file->Unpin();
                                  }),
                                  Qt::QueuedConnection);
    }));
}

void FileListModel::sortByField(int field, bool ascending)
{
    applyOrder(sortedOrder(m_files, field, ascending));
}

void FileListModel::sortByFieldSoon(int field, bool ascending, std::function<void()> done)
{
    const uint32_t generation = ++m_sortGeneration;
    // Rows of the list's and the selection's own state (position, selection order, counts) are
    // the window's to read.
    const bool windowState = field >= FieldTimeNow && field <= FieldSelOrder && field != FieldFeatures;
    if (int(m_files.size()) < kSortOnWorkerRows || windowState) {
        sortByField(field, ascending);
        if (done)
            done();
        return;
    }
    // The rows as they are now. A file taken out of the list meanwhile is kept for the worker
    // (takeRows pins it) until no sort runs.
    auto files = std::make_shared<std::vector<CMediaFile *>>(m_files);
    if (!m_keptForSorts)
        m_keptForSorts = std::make_shared<KeptForSorts>();
    std::shared_ptr<KeptForSorts> kept = m_keptForSorts;
    ++m_sortsRunning;
    QPointer<FileListModel> model(this);
    const uint64_t membership = m_membership;
    // Reads every file's value, waiting for a save that holds one.
    platform::jobPool()->start(platform::handOff([=, done = std::move(done)] {
        // The order and each file's row in it: with the same files still listed, the window only
        // swaps them in.
        auto sorted = std::make_shared<std::vector<CMediaFile *>>(sortedOrder(*files, field, ascending));
        auto rowOf = std::make_shared<QHash<const CMediaFile *, int>>();
        rowOf->reserve(qsizetype(sorted->size()));
        for (size_t row = 0; row < sorted->size(); ++row)
            rowOf->insert((*sorted)[row], int(row));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), platform::handOff([=, kept = kept]() mutable {
                // The old rows come back from the swap.
                auto old = std::make_shared<std::vector<CMediaFile *>>();
                if (model) {
                    --model->m_sortsRunning;
                    // Only the latest click's order is applied.
                    if (generation == model->m_sortGeneration) {
                        if (membership == model->m_membership)
                            *old = model->applyOrder(std::move(*sorted), rowOf.get());
                        else
                            model->applySortedOrder(*sorted);
                    }
                    if (model->m_sortsRunning == 0)
                        model->m_keptForSorts.reset();
                    if (done)
                        done();
                }
                // Freeing the rows' old lookup and order touches memory in proportion to the
                // list, and so does letting go the files kept for the sorts (when this was the
                // last): a pooled thread does it.
                platform::jobPool()->start(
                    platform::handOff([files, rowOf, sorted, old, kept = std::move(kept)]() mutable {
                        rowOf->clear();
                        kept.reset();
                    }));
            }),
            Qt::QueuedConnection);
    }));
}

void FileListModel::applySortedOrder(const std::vector<CMediaFile *> &sorted)
{
    std::vector<CMediaFile *> order;
    order.reserve(m_files.size());
    std::unordered_set<const CMediaFile *> placed;
    placed.reserve(sorted.size());
    for (CMediaFile *file : sorted)
        if (m_rowOf.contains(file) && placed.insert(file).second)
            order.push_back(file);
    for (CMediaFile *file : m_files)
        if (!placed.contains(file))
            order.push_back(file);
    applyOrder(std::move(order));
}

std::vector<CMediaFile *> FileListModel::sortedOrder(std::vector<CMediaFile *> order, int field, bool ascending)
{
    if (order.size() > 1 && textSortKey(*order.front(), field)) {
        // Each file's text is read and collated once, not in each of the n log n comparisons;
        // the keys are a snapshot, so values a worker changes meanwhile cannot upset the sort.
        // Making them is most of a sort's time (two allocations a key, in a heap that a list's
        // filling left scattered), so long lists share it out among a few threads.
        const size_t n = order.size();
        std::vector<std::optional<QCollatorSortKey>> keys(n);
        auto makeKeys = [&keys, &order, field](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i)
                keys[i] = textSortKey(*order[i], field);
        };
        constexpr size_t kRowsAThread = 10000;
        const size_t threads =
            std::clamp<size_t>(std::min<size_t>(n / kRowsAThread, std::thread::hardware_concurrency()), 1, 8);
        if (threads == 1) {
            makeKeys(0, n);
        } else {
            // The helpers yield to the window's thread: on a busy machine it would otherwise
            // wait behind them for a processor while they work, and the window would hold.
            std::vector<std::jthread> helpers;
            const size_t share = (n + threads - 1) / threads;
            for (size_t t = 0; t < threads; ++t)
                helpers.emplace_back([&makeKeys, t, share, n] {
                    setpriority(PRIO_PROCESS, 0, kHelperNice); // this thread alone, on Linux
                    makeKeys(t * share, std::min(n, (t + 1) * share));
                });
        }
        std::vector<uint32_t> rows(n);
        std::iota(rows.begin(), rows.end(), 0u);
        std::stable_sort(rows.begin(), rows.end(), [&keys, ascending](uint32_t a, uint32_t b) {
            const int result = keys[a]->compare(*keys[b]);
            return ascending ? result < 0 : result > 0;
        });
        std::vector<CMediaFile *> sorted;
        sorted.reserve(order.size());
        for (uint32_t row : rows)
            sorted.push_back(order[row]);
        return sorted;
    }
    guardedStableSort(order, [field, ascending](const CMediaFile *a, const CMediaFile *b) {
        return a->Compare(*b, field, ascending) < 0;
    });
    return order;
}

FileListModel::KeptForSorts::~KeptForSorts()
{
    for (CMediaFile *file : files)
        file->Unpin();
}

std::vector<CMediaFile *> FileListModel::applyOrder(std::vector<CMediaFile *> order,
                                                    QHash<const CMediaFile *, int> *rowOf)
{
    emit rowsAboutToBeReordered();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    {
        std::lock_guard lock(m_lock);
        m_files.swap(order); // `order` now holds the old rows
        if (rowOf)
            m_rowOf.swap(*rowOf);
        else
            renumberFrom(0);
    }
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to.append(this->index(m_rowOf.value(order[size_t(index.row())]), index.column()));
    changePersistentIndexList(from, to);
    emit rowsReordered();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return order;
}

bool FileListModel::reorder(std::vector<CMediaFile *> order)
{
    if (order.size() != m_files.size()) {
        qWarning("a new row order of %zu files for a list of %zu refused", order.size(), m_files.size());
        return false;
    }
    std::unordered_set<const CMediaFile *> seen;
    seen.reserve(order.size());
    for (const CMediaFile *file : order)
        if (!m_rowOf.contains(file) || !seen.insert(file).second) {
            qWarning("a new row order that is not the listed files refused");
            return false;
        }
    applyOrder(std::move(order));
    return true;
}

void FileListModel::columnsChanged()
{
    shownRowsChanged();
    // The state column stays, so that row selections survive the rebuild.
    if (m_columnCount > 1) {
        beginRemoveColumns(QModelIndex(), 1, m_columnCount - 1);
        m_columnCount = 1;
        endRemoveColumns();
    }
    const int wanted = m_layout.count();
    if (wanted > m_columnCount) {
        beginInsertColumns(QModelIndex(), m_columnCount, wanted - 1);
        m_columnCount = wanted;
        endInsertColumns();
    } else {
        m_columnCount = wanted;
    }
    if (m_columnCount > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_columnCount - 1);
}

void FileListModel::refreshStateColumn()
{
    if (const int rows = rowCount(); rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, 0));
}

void FileListModel::refreshFile(CMediaFile *file)
{
    {
        std::lock_guard lock(m_refreshLock);
        m_refreshes.push_back(file);
        if (m_refreshPosted)
            return;
        m_refreshPosted = true;
    }
    emit refreshesWaiting();
}

void FileListModel::deliverRefreshes()
{
    std::vector<CMediaFile *> files;
    {
        std::lock_guard lock(m_refreshLock);
        files.swap(m_refreshes);
        m_refreshPosted = false;
    }
    if (m_columnCount == 0)
        return;
    std::vector<int> rows;
    rows.reserve(files.size());
    for (const CMediaFile *file : files) {
        const int row = m_rowOf.value(file, -1); // the pointer is only a key: it may be gone
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        emit dataChanged(index(rows[i], 0), index(rows[j], m_columnCount - 1));
        i = j + 1;
    }
}

void FileListModel::renumberFrom(int row)
{
    for (int i = row; i < int(m_files.size()); ++i)
        m_rowOf.insert(m_files[size_t(i)], i);
}
