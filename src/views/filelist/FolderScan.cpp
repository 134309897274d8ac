#include "FolderScan.h"

#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaSettings.h"
#include "fields/TextUtils.h"
#include "platform/files/FileNames.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

ScanBatch::~ScanBatch()
{
    for (const Item &item : files)
        item.file->Unpin();
}

bool FolderScan::isListableFile(const QString &path)
{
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
        if (m_options.readTags)
            startReaders();
        for (const QString &folder : folders) {
            if (m_stop.stop_requested())
                break;
            scanFolder(folder);
        }
        flush();
        if (m_options.readTags)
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
        m_batch->folders.push_back(folder);
        const QByteArray encoded = QFile::encodeName(folder);
        struct stat st {};
        if (::stat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return; // a missing or unreadable folder simply yields nothing
        if (!m_entered.insert({st.st_dev, st.st_ino}).second)
            return; // reached again through a symbolic link
        const std::vector<Entry> entries = readEntries(folder, encoded);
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
        if (!dir) {
            const QString why = QString::fromStdString(std::generic_category().message(errno));
            m_batch->problems.push_back(QStringLiteral("Cannot list %1: %2.").arg(folder, why));
            qWarning("cannot list '%s': %s", qPrintable(folder), qPrintable(why));
            return entries;
        }
        while (const dirent *e = ::readdir(dir)) {
            if (m_stop.stop_requested())
                break;
            const QByteArray bytes(e->d_name);
            if (bytes == "." || bytes == "..")
                continue;
            QString name;
            const bool decodable = platform::decodeFileName(bytes, name);
            Kind kind = kindOf(e->d_type);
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
            if (!decodable) {
                // An entry the scan would have listed: shown with the marks that stand for the
                // bytes no text holds.
                const QString line =
                    platform::undecodableNameLine(QStringLiteral("list"), folder + u'/' + name);
                m_batch->problems.push_back(line);
                qWarning("%s (%s)", qPrintable(line), bytes.toPercentEncoding("/ ").constData());
                continue;
            }
            entries.push_back({name, kind});
        }
        ::closedir(dir);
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
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path, &created);
        file->Pin(); // the batch lets go of it
        if (created)
            file->UpdateFileInfo();
        m_batch->files.push_back({file, created});
        if (int(m_batch->files.size()) >= m_options.batchSize)
            flush();
    }

    // A batch whose files the readers are reading; handed over once none is left unread.
    struct Reading {
        std::unique_ptr<ScanBatch> batch;
        size_t unread = 0; // guarded by m_readLock
    };
    struct ReadItem {
        Reading *reading;
        CMediaFile *file;
    };

    // The readers live as long as the scan and take files one at a time from a shared queue, in
    // the order the scan found them: no thread is started per batch, and no reader waits idle
    // for the slowest file of a batch while files of the next are waiting.
    void startReaders()
    {
        const int readers = std::max(1, m_options.readers);
        for (int k = 0; k < readers; ++k)
            m_readers.emplace_back([this] { readLoop(); });
    }

    void readLoop()
    {
        std::unique_lock lock(m_readLock);
        for (;;) {
            m_readWake.wait(lock, [this] { return !m_toRead.empty() || m_readersQuit; });
            if (m_toRead.empty())
                return;
            const ReadItem item = m_toRead.front();
            m_toRead.pop_front();
            lock.unlock();
            // What the queue's read action does. After a stop the file is only counted: the
            // receiver leaves it to the queue. The parse of the read serves the completion, which
            // looks for values of missing attributes in other rows of the tag.
            if (!m_stop.stop_requested()) {
                item.file->HoldParse();
                if (item.file->ReadTags(true) && MediaSettings::autoSuggest())
                    item.file->CompleteEmptyFields(true);
                item.file->ReleaseParse();
            }
            lock.lock();
            if (--item.reading->unread == 0 && item.reading == m_reading.front().get())
                m_frontRead.notify_one();
        }
    }

    void stopReaders()
    {
        {
            std::lock_guard lock(m_readLock);
            m_readersQuit = true;
        }
        m_readWake.notify_all();
        m_readers.clear(); // joins
    }

    // Hands the batch to the readers; at most a few batches are being read at once, so that the
    // scan does not run far ahead of them.
    void startReading(std::unique_ptr<ScanBatch> batch)
    {
        while (m_reading.size() >= kBatchesReading)
            deliverRead(true);
        auto reading = std::make_unique<Reading>();
        reading->batch = std::move(batch);
        {
            std::lock_guard lock(m_readLock);
            for (const ScanBatch::Item &item : reading->batch->files) {
                if (!item.file->HasFlag(CMediaFile::FlagRead)) {
                    m_toRead.push_back({reading.get(), item.file});
                    ++reading->unread;
                }
            }
            m_reading.push_back(std::move(reading));
        }
        m_readWake.notify_all();
        deliverRead(false);
    }

    // Hands over the batches at the front whose files have all been read, in the order they
    // were found; with `wait`, waits for the front batch first.
    void deliverRead(bool wait)
    {
        for (;;) {
            std::unique_ptr<ScanBatch> done;
            {
                std::unique_lock lock(m_readLock);
                if (m_reading.empty())
                    return;
                if (wait)
                    m_frontRead.wait(lock, [this] { return m_reading.front()->unread == 0; });
                if (m_reading.front()->unread != 0)
                    return;
                done = std::move(m_reading.front()->batch);
                m_reading.pop_front();
            }
            wait = false;
            deliver(std::move(done));
        }
    }

    void finishReading()
    {
        while (!m_reading.empty())
            deliverRead(true);
        stopReaders();
    }

    void flush()
    {
        if (m_batch->files.empty() && m_batch->folders.empty() && m_batch->problems.empty())
            return;
        if (m_options.readTags)
            startReading(std::move(m_batch));
        else
            deliver(std::move(m_batch));
        m_batch = std::make_unique<ScanBatch>();
    }

    void deliver(std::unique_ptr<ScanBatch> batch)
    {
        {
            std::unique_lock lock(m_owner.m_mutex);
            // A stopped scan hands over what it has at once; the receiver is about to finish.
            m_owner.m_taken.wait(lock, m_stop,
                                 [this] { return m_owner.m_inFlight < m_options.batchesInFlight; });
            ++m_owner.m_inFlight;
        }
        m_delivery(std::move(batch));
    }

    static constexpr size_t kBatchesReading = 4;

    FolderScan &m_owner;
    const Options m_options;
    const Delivery m_delivery;
    const std::stop_token m_stop;
    std::unique_ptr<ScanBatch> m_batch;
    // The readers' side: the batches being read, oldest first, and the files still to read.
    // The list of batches changes on the scan's thread only, under the lock.
    std::mutex m_readLock;
    std::condition_variable m_readWake;  // a file to read, or the end
    std::condition_variable m_frontRead; // the oldest batch was read
    std::deque<std::unique_ptr<Reading>> m_reading;
    std::deque<ReadItem> m_toRead;
    bool m_readersQuit = false;
    std::vector<std::jthread> m_readers;
    std::set<std::pair<dev_t, ino_t>> m_entered;
    QHash<QString, bool> m_listable;
};

FolderScan::~FolderScan()
{
    requestStop();
    join();
}

void FolderScan::start(const QStringList &folders, const Options &options, Delivery delivery)
{
    join();
    m_inFlight = 0;
    QStringList cleaned;
    for (const QString &folder : folders)
        cleaned.append(QDir::cleanPath(folder));
    m_thread = std::jthread([this, cleaned, options, delivery = std::move(delivery)](std::stop_token stop) {
        Worker(*this, options, delivery, std::move(stop)).run(cleaned);
    });
}

void FolderScan::requestStop()
{
    m_thread.request_stop();
}

void FolderScan::batchTaken()
{
    {
        std::lock_guard lock(m_mutex);
        --m_inFlight;
    }
    m_taken.notify_all();
}

void FolderScan::join()
{
    if (m_thread.joinable())
        m_thread.join();
}
