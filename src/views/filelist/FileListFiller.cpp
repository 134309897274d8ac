#include "FileListFiller.h"

#include "CdDrives.h"
#include "FileListModel.h"
#include "OpenedFolders.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "fields/TextUtils.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaSettings.h"
#include "media/StringIds.h"
#include "media/StringTable.h"
#include "platform/process/Trace.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

constexpr int kProgressIntervalMs = 3000;
// While a list fills, new rows are inserted, and so painted, at most this often: a repaint for
// every batch would cost more than reading the batch.
constexpr qint64 kInsertIntervalMs = 100;

bool &getCdInfoAutomatically()
{
    static Settings::Setting<bool> setting = Settings::bound(SettingIds::AutoCdInfo);
    return *setting;
}

} // namespace

// While a scan runs: Esc aborts it, other user input is thrown away, and closing a window ends
// the scan and closes the window afterwards.
class FileListFiller::InputGuard final : public QObject {
public:
    explicit InputGuard(FileListFiller &filler)
        : m_filler(filler)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputGuard() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                m_filler.abortScan();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        case QEvent::Close:
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
                m_filler.closeWindowLater(static_cast<QWidget *>(watched));
                m_filler.abortScan();
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    FileListFiller &m_filler;
};

FileListFiller::FileListFiller(FileListModel &model, OpenedFolders &folders, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_folders(folders)
{
    connect(this, &FileListFiller::scanDelivered, this, &FileListFiller::drainInbox, Qt::QueuedConnection);
    m_insertTimer.setSingleShot(true);
    m_insertTimer.setTimerType(Qt::PreciseTimer); // a coarse one may fire early
    connect(&m_insertTimer, &QTimer::timeout, this, &FileListFiller::takeInbox);
}

FileListFiller::~FileListFiller()
{
    m_scan.requestStop();
    m_scan.join();
}

void FileListFiller::setBatching(int batchSize, int batchesInFlight)
{
    m_options.batchSize = std::max(1, batchSize);
    m_options.batchesInFlight = std::max(1, batchesInFlight);
}

bool FileListFiller::OpenFolders(const QStringList &folders, bool recursive)
{
    if (m_scanning) {
        qWarning("a folder scan is running; %s is not listed", qPrintable(folders.join(QLatin1Char('|'))));
        return false;
    }
    m_scanning = true;
    m_aborted = false;
    m_found = 0;
    m_problems.clear();
    const bool withCursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (withCursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    emit statusText(Strings::text(StringId::SearchingForMedia));
    m_sinceProgress.start();
    if (m_queue)
        m_queue->SetPaused(true);
    {
        InputGuard guard(*this);
        QStringList run; // neighbouring plain folders go to one scan
        for (const QString &part : folders) {
            if (m_aborted)
                break;
            const CdAudio::Drives *drives = CdAudio::drives();
            if (drives && drives->isCdDrive(part)) {
                if (!run.isEmpty() && !scanFolders(run, recursive))
                    break;
                run.clear();
                if (ListAudioCD(part))
                    continue;
            }
            run.append(part);
        }
        if (!run.isEmpty() && !m_aborted)
            scanFolders(run, recursive);
    }
    if (m_queue)
        m_queue->SetPaused(false);
    emit statusText(Strings::text(StringId::SearchDone));
    if (withCursor)
        QGuiApplication::restoreOverrideCursor();
    m_scanning = false;
    if (!m_problems.isEmpty()) {
        // A few lines say what is wrong; a tree of thousands would not make a window of them.
        constexpr qsizetype kShownProblems = 5;
        QStringList lines = m_problems.mid(0, kShownProblems);
        if (m_problems.size() > kShownProblems)
            lines << QStringLiteral("(%1 more)").arg(m_problems.size() - kShownProblems);
        emit listingProblems(lines.join(QLatin1Char('\n')));
    }
    if (platform::traceEnabled())
        platform::trace(QStringLiteral("list filled, %1 files").arg(m_model.rowCount()).toUtf8().constData());
    emit scanFinished(!m_aborted);
    if (QWidget *window = m_closeAfterScan) {
        m_closeAfterScan = nullptr;
        QTimer::singleShot(0, window, [window] { window->close(); });
    }
    return !m_aborted;
}

bool FileListFiller::scanFolders(const QStringList &folders, bool recursive)
{
    FolderScan::Options options = m_options;
    options.recursive = recursive;
    m_recursive = recursive;
    options.readTags = m_tagReading == TagReading::ScanThread;
    QEventLoop loop;
    m_waiting = &loop;
    m_scanEnded = false;
    m_sinceInsert.invalidate();
    m_scan.start(folders, options, [this](std::unique_ptr<ScanBatch> batch) {
        {
            std::lock_guard lock(m_inboxLock);
            m_inbox.push_back(std::move(batch));
        }
        emit scanDelivered();
    });
    if (!m_scanEnded)
        loop.exec();
    if (!m_scanEnded) {
        // The application is quitting: stop the scan and list what it found.
        m_aborted = true;
        m_scan.requestStop();
    }
    m_scan.join();
    takeInbox();
    m_waiting = nullptr;
    return !m_aborted;
}

void FileListFiller::drainInbox()
{
    // Rows are inserted (and so painted) at most every kInsertIntervalMs while a scan runs: the
    // first batch at once, so that rows show, later ones gathered; the end is taken at once.
    // A scan that has handed over all the batches it may is waiting for us: take them at once.
    bool now = false;
    {
        std::lock_guard lock(m_inboxLock);
        now = !m_inbox.empty() && (!m_inbox.back() || int(m_inbox.size()) >= m_options.batchesInFlight);
    }
    const qint64 since = m_sinceInsert.isValid() ? m_sinceInsert.elapsed() : kInsertIntervalMs;
    if (!now && since < kInsertIntervalMs) {
        if (!m_insertTimer.isActive())
            m_insertTimer.start(int(kInsertIntervalMs - since));
        return;
    }
    takeInbox();
}

void FileListFiller::takeInbox()
{
    m_insertTimer.stop();
    std::deque<std::unique_ptr<ScanBatch>> taken;
    {
        std::lock_guard lock(m_inboxLock);
        taken.swap(m_inbox);
    }
    std::vector<std::unique_ptr<ScanBatch>> batches;
    bool ended = false;
    for (std::unique_ptr<ScanBatch> &batch : taken) {
        if (batch)
            batches.push_back(std::move(batch));
        else
            ended = true;
    }
    if (!batches.empty()) {
        takeBatches(batches);
        m_sinceInsert.start();
    }
    if (ended) {
        m_scanEnded = true;
        if (m_waiting)
            m_waiting->quit();
    }
}

void FileListFiller::takeBatches(const std::vector<std::unique_ptr<ScanBatch>> &batches)
{
    bool newFolders = false;
    size_t count = 0;
    for (const std::unique_ptr<ScanBatch> &batch : batches) {
        for (const QString &folder : batch->folders)
            newFolders = m_folders.add(folder, m_recursive) || newFolders;
        for (const QString &problem : batch->problems)
            m_problems << problem;
        count += batch->files.size();
    }
    if (newFolders)
        emit openedFoldersChanged();
    // One insertion for all the batches gathered: the view lays out and paints once.
    std::vector<CMediaFile *> files;
    std::vector<CMediaFile *> relisted; // known from before, not listed until now
    files.reserve(count);
    for (const std::unique_ptr<ScanBatch> &batch : batches)
        for (const ScanBatch::Item &item : batch->files) {
            files.push_back(item.file);
            if (!item.created && m_model.rowOf(item.file) < 0)
                relisted.push_back(item.file);
        }
    m_model.insertFiles(files);
    for (CMediaFile *file : relisted)
        checkRelisted(file);
    for (const std::unique_ptr<ScanBatch> &batch : batches) {
        for (const ScanBatch::Item &item : batch->files)
            afterListing(item.file, item.created);
        m_scan.batchTaken();
    }
    m_found += int(count);
    showProgress(false);
}

// Nothing watched a file while it was not listed (a file of a playlist is never watched): one
// another program changed meanwhile is read again from the disk, not shown as it was.
void FileListFiller::checkRelisted(CMediaFile *file)
{
    if (file->HasFlag(CMediaFile::FlagRead))
        file->CheckModifiedOnDisk(0);
}

void FileListFiller::afterListing(CMediaFile *file, bool created)
{
    // The queue reads only files the list holds: the row exists before the read is queued.
    if (created || !file->HasFlag(CMediaFile::FlagRead))
        file->ReadTags(false);
    else if (MediaSettings::autoSuggest() && !file->HasFlag(CMediaFile::FlagCompleted))
        file->CompleteEmptyFields(false);
}

void FileListFiller::showProgress(bool force)
{
    if (!force && m_sinceProgress.elapsed() < kProgressIntervalMs)
        return;
    m_sinceProgress.restart();
    emit statusText(Strings::text(StringId::SearchingForMedia) +
                    Misc::FormatNumberWithMask(m_found, QStringLiteral("     0 files found")));
}

void FileListFiller::abortScan()
{
    if (!m_scanning)
        return;
    m_aborted = true;
    m_scan.requestStop();
}

void FileListFiller::closeWindowLater(QWidget *window)
{
    m_closeAfterScan = window;
}

CMediaFile *FileListFiller::AddFile(const QString &path, int position, AddMode mode)
{
    bool created = false;
    CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path, &created);
    file->Pin(); // listing it is what keeps it
    if (created) {
        InsertFileItem(file, position);
        if (mode == AddMode::ReadTags) {
            file->UpdateFileInfo();
            file->ReadTags(false);
        }
    } else {
        if (m_model.rowOf(file) < 0) {
            InsertFileItem(file, position);
            checkRelisted(file);
        }
        afterListing(file, false);
    }
    file->Unpin();
    return file;
}

int FileListFiller::InsertFileItem(CMediaFile *file, int position)
{
    m_model.insertFiles({file}, position);
    return m_model.rowOf(file);
}

bool FileListFiller::ListAudioCD(const QString &root)
{
    CdAudio::Drives *drives = CdAudio::drives();
    if (!drives || !drives->isCdDrive(root))
        return false;
    const std::optional<CdAudio::AudioDisc> disc = drives->readAudioDisc(root);
    if (!disc || disc->firstTrack < 1 || disc->lastTrack < disc->firstTrack)
        return false;
    bool untitled = true;
    for (int track = disc->firstTrack; track <= disc->lastTrack; ++track) {
        CMediaFile *file = AddFile(CdAudio::trackPath(root, track), -1, AddMode::SkipReading);
        untitled = untitled && file->GetField(FieldTitle).isEmpty();
        const size_t i = size_t(track - disc->firstTrack);
        file->SetCdTrack(track, i < disc->seconds.size() ? disc->seconds[i] : 0);
        file->UpdateViews();
    }
    if (untitled && getCdInfoAutomatically())
        drives->startInfoLookup(root);
    if (m_folders.add(root))
        emit openedFoldersChanged();
    m_cdRoot = root;
    return true;
}
