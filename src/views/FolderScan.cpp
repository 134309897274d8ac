/*
 * Walks a list of folders depth first on a background thread and hands the listable regular files
 * it finds to a delivery callback in batches. Each start() runs a new Worker on the thread. The
 * Worker pins each file into the current ScanBatch and flushes the batch once it reaches
 * batchSize. With readTags set, reader threads read a flushed batch's tags while the walk goes on,
 * and the batch is delivered at the next flush or at the end. A delivery waits while
 * batchesInFlight batches have not been released through batchTaken. A final null delivery ends
 * every scan, stopped or not.
 */
#include "FolderScan.h"

#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaSettings.h"
#include "fields/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

ScanBatch::~ScanBatch()
{
    // addFile pinned each of these files, so destroying the batch releases the pins.
    for (const Item &item : files)
        item.file->Unpin();
}

bool FolderScan::isListableFile(const QString &path)
{
    // The same test the Worker's listable() makes, without its per-extension cache.
    return CMediaFile::CreateTag(GetFileExtension(path), nullptr);
}

class FolderScan::Worker {
public:
    Worker(FolderScan &owner, const Options &options, Delivery delivery, std::stop_token stop)
        : m_owner(owner)
        , m_options(options)
        , m_delivery(std::move(delivery))
        , m_stop(std::move(stop))
        , m_batch(std::make_unique<ScanBatch>())
    {}

    void run(const QStringList &folders)
    {
        for (const QString &folder : folders) {
            if (m_stop.stop_requested())
                break;
            scanFolder(folder);
        }
        // flush hands over the last partial batch or starts reading it, and finishReading joins
        // the readers and delivers it. The null delivery is the end marker, and it is sent even
        // after a stop.
        flush();
        finishReading();
        m_delivery(nullptr);
    }

private:
    enum class Kind { Skip, Folder, File };
    struct Entry {
        QString name;
        Kind kind;
    };

    void scanFolder(const QString &folder)
    {
        // The folder is recorded before the checks below, so a missing or repeated folder still
        // appears in a batch.
        m_batch->folders.push_back(folder);
        const QByteArray encoded = QFile::encodeName(folder);
        struct stat st {};
        if (::stat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return; // a missing or unreadable folder simply yields nothing
        // stat follows links, so the device and inode pair names the real directory. A loop of
        // links, or two paths to one folder, is therefore walked only once per scan.
        if (!m_entered.insert({st.st_dev, st.st_ino}).second)
            return; // reached again through a symbolic link
        const std::vector<Entry> entries = readEntries(folder, encoded);
        // cleanPath leaves "/" with its slash, so "/" gives "/a.mp3" rather than "//a.mp3", while
        // "/music" gives "/music/a.mp3".
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        for (const Entry &entry : entries) {
            if (m_stop.stop_requested())
                return;
            if (entry.kind == Kind::Folder)
                scanFolder(prefix + entry.name);
            else
                addFile(prefix + entry.name);
        }
    }

    std::vector<Entry> readEntries(const QString &folder, const QByteArray &encoded)
    {
        std::vector<Entry> entries;
        DIR *dir = ::opendir(encoded.constData());
        if (!dir)
            return entries;
        while (const dirent *e = ::readdir(dir)) {
            if (m_stop.stop_requested())
                break;
            const QByteArray bytes(e->d_name);
            if (bytes == "." || bytes == "..")
                continue;
            const QString name = QFile::decodeName(bytes);
            // A name whose bytes do not survive decoding and re-encoding could not be reopened
            // through its QString path. The warning percent-encodes the raw bytes, leaving slash
            // and space as they are.
            if (QFile::encodeName(name) != bytes) {
                qWarning("cannot list '%s/%s': its name is not valid UTF-8", qPrintable(folder),
                         bytes.toPercentEncoding("/ ").constData());
                continue;
            }
            Kind kind = kindOf(e->d_type);
            // d_type is DT_LNK for a link and DT_UNKNOWN where the file system does not fill it.
            // stat then classifies the target. A broken link fails stat and stays Skip.
            if (kind == Kind::Skip && (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)) {
                struct stat st {};
                if (::stat((encoded + '/' + bytes).constData(), &st) == 0)
                    kind = S_ISDIR(st.st_mode) ? Kind::Folder : S_ISREG(st.st_mode) ? Kind::File : Kind::Skip;
            }
            // Only regular files are listed: reading a pipe or a device could block a reader.
            if (kind == Kind::File && !listable(name))
                continue;
            if (kind == Kind::Skip || (kind == Kind::Folder && !m_options.recursive))
                continue;
            entries.push_back({name, kind});
        }
        ::closedir(dir);
        // Names are compared case-insensitively first, and exact UTF-16 order breaks ties, so "b",
        // "a", "A" sort as "A", "a", "b".
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
            return folded != 0 ? folded < 0 : a.name < b.name;
        });
        return entries;
    }

    static Kind kindOf(unsigned char type)
    {
        switch (type) {
        case DT_DIR:
            return Kind::Folder;
        case DT_REG:
            return Kind::File;
        default:
            return Kind::Skip;
        }
    }

    // Caches per lower-cased extension whether a tag can be made, so each extension is tested once
    // per scan.
    bool listable(const QString &name)
    {
        const QString extension = GetFileExtension(name).toLower();
        auto found = m_listable.constFind(extension);
        if (found == m_listable.constEnd())
            found = m_listable.insert(extension, CMediaFile::CreateTag(extension, nullptr));
        return found.value();
    }

    void addFile(const QString &path)
    {
        bool created = false;
        // The map returns the shared object for the path. Only an object this scan created gets
        // its file information read here.
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path, &created);
        file->Pin(); // the batch lets go of it
        if (created)
            file->UpdateFileInfo();
        m_batch->files.push_back({file, created});
        // With batchSize 100, the hundredth file triggers the flush. With a size of 0 or less,
        // every file flushes.
        if (int(m_batch->files.size()) >= m_options.batchSize)
            flush();
    }

    // What the queue's read action does, for every file of the batch whose tags were never
    // read, shared out among a few threads as the queue's workers would. They read while this
    // thread goes on to the next batch; the batch is handed over once they are done.
    void startReading()
    {
        m_reading = std::move(m_batch);
        m_unread.clear();
        for (const ScanBatch::Item &item : m_reading->files)
            if (!item.file->HasFlag(CMediaFile::FlagRead))
                m_unread.push_back(item.file);
        // The thread count is at least one and at most the number of unread files: 4 readers with
        // 3 unread files start 3 threads, and 0 unread files start none. Thread k reads indexes k,
        // k+readers and so on, so with 3 readers thread 1 reads 1, 4, 7.
        const size_t readers = std::min<size_t>(size_t(std::max(1, m_options.readers)), m_unread.size());
        for (size_t k = 0; k < readers; ++k) {
            m_readers.emplace_back([this, k, readers] {
                for (size_t i = k; i < m_unread.size() && !m_stop.stop_requested(); i += readers)
                    if (m_unread[i]->ReadTags(true) && MediaSettings::autoSuggest())
                        m_unread[i]->CompleteEmptyFields(true);
            });
        }
    }

    void finishReading()
    {
        // The readers test the scan's m_stop, not their own jthread token, so the stop that a
        // jthread destructor requests does not cut their reads short. Clearing waits for every
        // read to finish.
        m_readers.clear(); // joins
        if (m_reading)
            deliver(std::move(m_reading));
    }

    void flush()
    {
        if (m_batch->files.empty() && m_batch->folders.empty())
            return;
        if (m_options.readTags) {
            // The previous batch's readers are joined and that batch is delivered before this
            // batch starts reading. So at most one batch is read at a time, and batches arrive in
            // scan order.
            finishReading();
            startReading();
        } else {
            deliver(std::move(m_batch));
        }
        m_batch = std::make_unique<ScanBatch>();
    }

    void deliver(std::unique_ptr<ScanBatch> batch)
    {
        {
            // The count rises even when a stop ends the wait early, so a later batchTaken still
            // balances it.
            std::unique_lock lock(m_owner.m_mutex);
            // A stopped scan hands over what it has at once; the receiver is about to finish.
            m_owner.m_taken.wait(lock, m_stop,
                                 [this] { return m_owner.m_inFlight < m_options.batchesInFlight; });
            ++m_owner.m_inFlight;
        }
        m_delivery(std::move(batch));
    }

    FolderScan &m_owner;
    const Options m_options;
    const Delivery m_delivery;
    const std::stop_token m_stop;
    std::unique_ptr<ScanBatch> m_batch;
    std::unique_ptr<ScanBatch> m_reading; // the batch whose tags the readers read
    std::vector<CMediaFile *> m_unread;   // its files still to read
    std::vector<std::jthread> m_readers;
    std::set<std::pair<dev_t, ino_t>> m_entered;
    QHash<QString, bool> m_listable;
};

FolderScan::~FolderScan()
{
    // The stop comes first so that the walk, the reads and a delivery waiting for a slot all
    // return, and then join cannot hang.
    requestStop();
    join();
}

void FolderScan::start(const QStringList &folders, const Options &options, Delivery delivery)
{
    // A running scan is not stopped here; it runs to its end before m_inFlight is reset, so no
    // worker touches the count while it changes.
    join();
    m_inFlight = 0;
    QStringList cleaned;
    // "/music/" and "/music/a/.." both become "/music", which matches the prefix logic in
    // scanFolder.
    for (const QString &folder : folders)
        cleaned.append(QDir::cleanPath(folder));
    // The lambda owns copies of its arguments. jthread passes its own stop token as the first
    // argument, and the Worker keeps it for every check.
    m_thread = std::jthread([this, cleaned, options, delivery = std::move(delivery)](std::stop_token stop) {
        Worker(*this, options, delivery, std::move(stop)).run(cleaned);
    });
}

void FolderScan::requestStop()
{
    m_thread.request_stop();
}

bool FolderScan::stopRequested() const
{
    return m_thread.get_stop_token().stop_requested();
}

void FolderScan::batchTaken()
{
    {
        std::lock_guard lock(m_mutex);
        // Frees one in-flight slot. notify_all runs after the lock is released, so the woken
        // deliver can take the lock at once.
        --m_inFlight;
    }
    m_taken.notify_all();
}

void FolderScan::join()
{
    // A thread that was never started or is already joined is not joinable, so join() may be
    // called any number of times.
    if (m_thread.joinable())
        m_thread.join();
}
