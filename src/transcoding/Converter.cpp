#include "transcoding/Converter.h"

#include "actions/QueueThread.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "platform/files/Shell.h"
#include "transcoding/ConversionLog.h"
#include "transcoding/ConverterHost.h"
#include "transcoding/DecodeJob.h"
#include "transcoding/KeyExchange.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Transcoding {

namespace {

constexpr uint8_t kFileNameAttribute = 8; // renders the expression as the file's new path
const char *const kExtensions[] = {"mp3", "wma", "wav", "ogg"};

QString encoderExtension(int type)
{
    return QLatin1String(type >= 0 && type < 4 ? kExtensions[type] : "wav");
}

QString defaultExpression(int mode)
{
    return mode == 1 ? QStringLiteral("DEF:{<band|artist>\\}{{(<year>) }<album>\\}{<artist> - }{<track> - }"
                                      "{<title>|CD Track}")
                     : QStringLiteral("Cnv. <fn>");
}

// PCM frames a file decodes to, or -1 when it does not decode to the end.
int64_t decodedFrames(const QString &path)
{
    CDecodeJob job;
    DecodeSource source;
    source.path = path;
    if (ChooseDecoder(&job, source) < 0 || !job.m_Decoder)
        return -1;
    const int frameBytes = job.m_Decoder->m_Channels * job.m_Decoder->m_Bits / 8;
    int64_t frames = 0;
    for (;;) {
        std::unique_ptr<uint8_t[]> block;
        const int n = job.m_Decoder->Read(&block);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        if (frameBytes > 0)
            frames += n / frameBytes;
    }
    return frameBytes > 0 ? frames : -1;
}

// Bytes kept free when a name is shortened, for the number a taken name gets.
constexpr int kNumberRoom = 12;

// The first free numbered form of `target` that fits the limits, shortened if it must be; empty
// when there is none.
QString freeName(const QString &target)
{
    if (target.isEmpty())
        return {};
    QString free = platform::uniqueName(target);
    if (!free.isEmpty() && platform::checkPathLimits(free).ok())
        return free;
    const QString fitted = platform::trimToLimits(target, kNumberRoom);
    free = fitted.isEmpty() ? QString() : platform::uniqueName(fitted);
    return !free.isEmpty() && platform::checkPathLimits(free).ok() ? free : QString();
}

} // namespace

struct CConverter::Item : EncodeItem {
    CMediaFile *file = nullptr;
};

// The run's shared state: requests waiting behind the running one and the supervisor thread.
struct ConversionQueue {
    std::mutex mutex; // guards everything but the atomics
    std::deque<SmPtr<CConverter>> waiting;
    bool converting = false;
    std::thread supervisor;
    CEncoderWorker *worker = nullptr; // of the running request
    std::condition_variable wake;     // a cancel ends the waits of the decode thread
    std::atomic<bool> cancelAll{false};
    std::atomic<int> total{0};
    std::atomic<int> done{0};

    static ConversionQueue &instance()
    {
        static ConversionQueue queue;
        return queue;
    }
    static void supervise(SmPtr<CConverter> request);
    // Bar 0 of the progress log: the files finished of all requests of this run.
    void showOverallProgress() { GetProgressLog().SetProgress(0, done, total); }
};

ConversionLog &GetProgressLog()
{
    static ConversionLog log;
    return log;
}

SmPtr<CConverter> CConverter::Create(int mode)
{
    SmPtr<CConverter> request(new CConverter);
    request->m_mode = mode;
    request->m_self = request;
    request->m_trash = [](const QString &path) { return platform::moveToTrash(path); };
    request->m_isWhole = [](const QString &temp, int64_t framesEncoded) {
        const int64_t frames = decodedFrames(temp);
        constexpr int64_t kSlack = 1152 + 1105;
        return frames >= 0 && std::abs(frames - framesEncoded) <= kSlack;
    };
    request->m_hasPendingActions = [](const CMediaFile *file) {
        return CQueueThread::instance().HasPendingActions(file, true);
    };
    return request;
}

CConverter::~CConverter() = default;

void CConverter::SerializeSettings(KeyExchange *exchange)
{
    exchange->ExchangeInt(QStringLiteral("mov"), m_mov, MoveNew);
    exchange->ExchangeInt(QStringLiteral("opn"), m_opn, 1);
    exchange->ExchangeInt(QStringLiteral("rfl"), m_rfl, 0);
    exchange->ExchangeInt(QStringLiteral("del"), m_del, 0);
    exchange->ExchangeInt(QStringLiteral("ovw"), m_ovw, 0);
    exchange->ExchangeString(QStringLiteral("exp"), m_exp, defaultExpression(m_mode));
    m_settings.Exchange(exchange);
}

void CConverter::AddFile(CMediaFile *file)
{
    auto item = std::make_unique<Item>();
    item->file = file;
    item->sourcePath = file->GetFilePath();
    m_files.push_back(std::move(item));
}

void CConverter::log(const QString &text)
{
    GetProgressLog().Log(text);
}

void CConverter::setStatusText(const QString &text)
{
    GetProgressLog().SetStatusText(text);
}

void CConverter::setProgress(uint8_t progress)
{
    m_progress = progress;
    GetProgressLog().SetProgress(1, progress, ConversionLog::kFull);
}

QString CConverter::MakeOutputPath(CMediaFile *file) const
{
    QString path;
    if (m_mov == MoveReplace && !file->HasFlag(CMediaFile::FlagCdTrack)) {
        path = file->GetFilePath();
    } else {
        // A CD track's folder is the disc: a relative name goes under the default folder.
        QString text = m_exp;
        if (file->HasFlag(CMediaFile::FlagCdTrack) &&
            !text.startsWith(QLatin1String("DEF:"), Qt::CaseInsensitive) &&
            !text.startsWith(QLatin1Char('/')) && !text.startsWith(QLatin1Char('\\')))
            text.prepend(QLatin1String("DEF:"));
        // An expression object per call: the decode and encoder threads both ask.
        const CMediaDynamicString expression(text, kFileNameAttribute, true);
        path = expression.Evaluate(file);
    }
    const QString extension = encoderExtension(m_settings.type);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        path += QLatin1Char('.') + extension; // no extension: the new file still gets one
    else if (path.mid(dot + 1).compare(extension, Qt::CaseInsensitive) != 0)
        path = path.left(dot + 1) + extension;
    return path;
}

bool IsConversionTempName(const QString &name)
{
    // ".plintor-tmp-convert.tmp" and the numbered names uniqueName makes of it, nothing else.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(QLatin1String(platform::kTempPrefix)) +
                                            QStringLiteral("convert(\\.[0-9]+)?\\.tmp")));
    return pattern.match(name).hasMatch();
}

QString CConverter::MakeTempPath(EncodeItem *item)
{
    const QString target = MakeOutputPath(static_cast<Item *>(item)->file);
    const QString folder = QFileInfo(target).absolutePath();
    // A run that was killed left its temporary files behind; the first file this request writes
    // into a folder clears them away. Files of a live conversion are marked in use and stay.
    if (m_sweptFolders.insert(folder).second)
        platform::removeStaleFiles(folder, IsConversionTempName);
    QString temp =
        folder + QLatin1Char('/') + QLatin1String(platform::kTempPrefix) + QStringLiteral("convert.tmp");
    // The log names the file by its output path; the temporary name is empty when none is free,
    // and the file then fails.
    item->outputPath = target;
    return platform::uniqueName(temp);
}

QString CConverter::ConfirmationQuestion() const
{
    if (m_mov == MoveReplace && m_mode == 0)
        return QStringLiteral(
            "This setting will replace the original files if encoding is successful. Are you sure?");
    if (m_del && m_mode == 0)
        return QStringLiteral(
            "This setting will delete the original files if encoding is successful. Are you sure?");
    if (m_ovw)
        return QStringLiteral(
            "This setting will overwrite any existing files with matching filenames. Are you sure?");
    return {};
}

bool CConverter::QueueRequest(QString *whyNot, bool askFirst)
{
    if (const QString question = askFirst ? ConfirmationQuestion() : QString(); !question.isEmpty()) {
        ConverterHost *host = GetConverterHost();
        if (host && !host->confirm(question)) {
            whyNot->clear(); // the user said no: nothing more to show
            return false;
        }
    }
    if (m_files.empty()) {
        *whyNot = QStringLiteral("No files to encode");
        return false;
    }
    // Read now, while the files are still available: the naming needs their tags, and the tags
    // go into the new files.
    for (const auto &item : m_files)
        item->file->ReadTags(true);
    if (m_mov != MoveReplace) {
        const CMediaDynamicString expression(m_exp, kFileNameAttribute, true);
        for (const auto &item : m_files) {
            expression.Evaluate(item->file);
            // An empty attribute refuses the request only where nothing stands in for it: an
            // optional group or a fallback ("{<title>|CD Track}") names the file all the same.
            QString strict;
            if ((expression.GetFlags() & CMediaDynamicString::DSF_MISSING) &&
                !expression.EvaluateNode(item->file, expression.GetRoot(), strict, true)) {
                *whyNot =
                    QStringLiteral("The filenaming expression requires attributes that are missing in one or "
                                   "more files.");
                return false;
            }
        }
    }
    for (const auto &item : m_files) {
        // Its queued work (a save) comes first, so that the conversion does not wait long.
        if (m_hasPendingActions && m_hasPendingActions(item->file))
            CQueueThread::instance().MoveToFront(item->file);
        item->file->AddHolder(CMediaFile::HolderConverter);
        item->file->ClearFlags(CMediaFile::FlagConvertFailed | CMediaFile::FlagRipError);
        item->file->SetFlags(CMediaFile::FlagConverting);
    }
    ConversionQueue &q = ConversionQueue::instance();
    std::thread finished;
    {
        std::lock_guard lock(q.mutex);
        q.total += int(m_files.size());
        if (q.converting) {
            q.waiting.push_back(m_self);
            q.showOverallProgress();
            log(QStringLiteral("* New request queued\r\n"));
            return true;
        }
        // Tested and set under one lock: two requests at once start one supervisor. The log
        // is cleared of the last run's end here, before the caller shows the window.
        q.converting = true;
        q.cancelAll = false;
        GetProgressLog().Restart();
        q.showOverallProgress();
        finished = std::move(q.supervisor);
        q.supervisor = std::thread(&ConversionQueue::supervise, m_self);
    }
    if (finished.joinable())
        finished.join(); // the previous supervisor has left its loop already
    return true;
}

void ConversionQueue::supervise(SmPtr<CConverter> request)
{
    ConversionQueue &q = instance();
    for (;;) {
        if (request) {
            request->Run();
            request->m_self = {};
            request = {};
        }
        std::deque<SmPtr<CConverter>> dropped;
        {
            std::lock_guard lock(q.mutex);
            if (q.cancelAll)
                dropped.swap(q.waiting);
            else if (!q.waiting.empty()) {
                request = q.waiting.front();
                q.waiting.pop_front();
            }
            if (!request && dropped.empty()) {
                GetProgressLog().Finish(q.cancelAll ? QStringLiteral("Cancelled")
                                                    : QStringLiteral("Completed"),
                                        QStringLiteral("Close"));
                q.total = 0;
                q.done = 0;
                q.converting = false;
                return;
            }
        }
        // Requests that waited when the run was cancelled never run: their files fail.
        for (SmPtr<CConverter> &waiting : dropped) {
            for (auto &item : waiting->m_files)
                waiting->FinishFile(item.get(), false);
            waiting->m_self = {};
        }
    }
}

void CConverter::Run()
{
    ConversionQueue &q = ConversionQueue::instance();
    m_ok = 0;
    m_failed = 0;
    m_progress = 0;
    m_order.clear();
    for (const auto &item : m_files)
        m_order.push_back(item.get());
    auto *worker = new CEncoderWorker(this);
    SmPtr<CEncoder> encoder(worker);
    {
        std::lock_guard lock(q.mutex);
        q.worker = worker;
        if (q.cancelAll)
            worker->PostCancel();
    }
    std::thread decode([this, worker, &encoder] { DecodeLoop(worker, encoder); });
    decode.join();
    worker->Wait();
    {
        std::lock_guard lock(q.mutex);
        q.worker = nullptr;
    }
    // Files never taken because of a cancel end as failed.
    while (!m_order.empty()) {
        Item *left = m_order.front();
        m_order.pop_front();
        FinishFile(left, false);
    }
    const int ok = m_ok;
    log(QStringLiteral("\r\n* %1 file%2 created successffully, %3 failed.\r\n\r\n")
            .arg(ok)
            .arg(ok == 1 ? QString() : QStringLiteral("s"))
            .arg(m_failed.load()));
}

CConverter::Item *CConverter::TakeNextFile()
{
    ConversionQueue &q = ConversionQueue::instance();
    // A file the action queue still works on (its save, above all) waits at the tail; a pass
    // over nothing but such files waits a moment before the next.
    while (!q.cancelAll && !m_order.empty()) {
        for (size_t n = m_order.size(); n > 0 && !q.cancelAll; --n) {
            Item *item = m_order.front();
            m_order.pop_front();
            if (!m_hasPendingActions || !m_hasPendingActions(item->file))
                return item;
            m_order.push_back(item);
        }
        std::unique_lock lock(q.mutex);
        q.wake.wait_for(lock, std::chrono::milliseconds(200), [&q] { return q.cancelAll.load(); });
    }
    return nullptr;
}

void CConverter::DecodeLoop(CEncoderWorker *worker, const SmPtr<CEncoder> &encoder)
{
    ConversionQueue &q = ConversionQueue::instance();
    const int count = int(m_files.size());
    log(QStringLiteral("* Preparing to encode %1 file%2\r\n").arg(count).arg(QChar(count == 1 ? ' ' : 's')));
    CDecodeJob job;
    while (Item *item = TakeNextFile()) {
        saveBeforeConverting(item->file);
        item->file->ReleaseFileHandles(true);         // the player lets go of it
        item->sourcePath = item->file->GetFilePath(); // names the file in the log and the status line
        bool begun = false;
        DecodeSteps steps;
        steps.beginFile = [&] { return begun = worker->BeginFile(item); };
        steps.cancel = &q.cancelAll;
        QString failure;
        if (job.DecodeFile(DecodeSourceOf(item->file), encoder, &failure, steps) < 0) {
            log(failure);
            FinishFile(item, false);
            continue;
        }
        if (begun)
            worker->PostEndFile(false);
    }
    job.m_Decoder = {};
    worker->PostEndFile(true);
}

void CConverter::saveBeforeConverting(CMediaFile *file)
{
    // Edits not saved yet belong in the source too, not only in the new file. The file is
    // unavailable while it waits, which refuses saves: it is made available for its own.
    if (!file->HasFlag(CMediaFile::FlagModified) || file->HasFlag(CMediaFile::FlagCdTrack))
        return;
    file->ClearFlags(CMediaFile::FlagConverting);
    if (!file->SaveChanges(true))
        log(file->GetFilePath() + QStringLiteral("\r\n\tUnable to save the changes of this file.\r\n"));
    file->SetFlags(CMediaFile::FlagConverting);
}

bool CConverter::cloneTags(CMediaFile *file, const QString &temp, const QString &target)
{
    const QString extension = encoderExtension(m_settings.type);
    CMediaFile *clone = file->CloneTo(temp, extension, QFileInfo(target).fileName());
    if (!clone)
        return false;
    const bool saved = clone->SaveChanges(true);
    std::vector<std::pair<int, QString>> written;
    for (int row = FieldTrack; saved && row <= FieldComment; ++row)
        written.emplace_back(row, clone->GetField(row));
    const CSmartBuffer picture =
        clone->HasFlag(CMediaFile::FlagHasPicture) ? clone->GetPicture() : CSmartBuffer();
    clone->RemoveHolder(CMediaFile::HolderConverter);
    if (!saved)
        return false;
    // Read back by a fresh object: what the back-end really wrote, not what the clone cached.
    auto *check = new CMediaFile(temp);
    check->AddHolder(CMediaFile::HolderConverter);
    CMediaFile::CreateTag(extension, check);
    bool same = check->ReadTags(true);
    for (const auto &[row, value] : written)
        same = same && check->GetField(row) == value;
    // Only a picture the new format holds is asked for.
    if (same && !picture.isEmpty()) {
        const CSmartBuffer got = check->GetPicture();
        same =
            got.size() == picture.size() && std::equal(got.data(), got.data() + got.size(), picture.data());
    }
    check->RemoveHolder(CMediaFile::HolderConverter);
    return same;
}

bool CConverter::trashFile(const QString &path)
{
    return m_trash(path).ok();
}

bool CConverter::placeNewFile(Item *item)
{
    const QString temp = item->pendingPath;
    const QString source = item->file->GetFilePath();
    QString target = MakeOutputPath(item->file);
    const bool targetExists = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    // A CD track is never replaced: its new file is made beside the others.
    const bool cdTrack = item->file->HasFlag(CMediaFile::FlagCdTrack);
    const bool replaces =
        !cdTrack && (m_mov == MoveReplace || (m_ovw && targetExists && platform::sameFile(target, source)));
    const bool del = m_del && !cdTrack;
    // Before any file of the user's goes to the trash, the new one must be whole.
    if ((replaces || del || (m_ovw && targetExists)) && !m_isWhole(temp, item->framesEncoded)) {
        log(source + QStringLiteral("\r\n\tAn error occured while encoding new file. File aborted.\r\n"));
        QFile::remove(temp);
        return false;
    }
    // The new file takes the source's tags and picture before anything else happens to either.
    if (!cloneTags(item->file, temp, target)) {
        log(source + QStringLiteral("\r\n\tUnable to copy the tags into the new file.\r\n"));
        if (replaces || del || (m_ovw && targetExists)) {
            // No source goes to the trash for a new file that lacks its tags.
            QFile::remove(temp);
            return false;
        }
    }
    if (!platform::checkPathLimits(target).ok()) {
        log(target +
            QStringLiteral("\r\n\tNew filepath length exceeds the maximum length allowed; Trimming file "
                           "title...\r\n"));
        target = platform::trimToLimits(target, kNumberRoom);
    }
    // Overwriting says so before the file at the output name goes, also when it is the source.
    if (m_ovw && !(m_mov == MoveReplace && !cdTrack) && targetExists)
        log(target + QStringLiteral("\r\n\tFilename already exists; Replacing and sending orginal file to "
                                    "Recycle Bin...\r\n"));
    bool sourceGone = false;
    if (replaces) {
        sourceGone = trashFile(source);
        if (!sourceGone) {
            log(source + QStringLiteral("\r\n\tUnable to delete file.\r\n"));
            target = freeName(target);
        }
    } else if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        if (!(m_ovw && trashFile(target)))
            target = freeName(target);
    }
    if (target.isEmpty()) {
        log(temp + QStringLiteral("\r\n\tNo free name fits; the new file keeps its temporary name.\r\n"));
        return true; // nothing is lost
    }
    platform::ShellResult moved = platform::renameNoReplace(temp, target);
    // Taken since it was looked at: numbered again, never replaced.
    for (int retry = 0; moved.status == platform::ShellStatus::TargetExists && retry < 3; ++retry) {
        target = freeName(target);
        moved = target.isEmpty() ? moved : platform::renameNoReplace(temp, target);
    }
    if (!moved.ok()) {
        log(temp + QStringLiteral("\r\n\t") + moved.message + QStringLiteral("\r\n"));
        return true; // the new file stays under its temporary name, nothing is lost
    }
    item->pendingPath = target;
    if (del && !replaces) {
        sourceGone = trashFile(source);
        if (!sourceGone)
            log(source + QStringLiteral("\r\n\tUnable to delete file.\r\n"));
    }
    if (ConverterHost *host = GetConverterHost()) {
        // The new file gets a row in replace mode or with "open": overwriting the source under
        // its own name does not open it. A source meant for the trash keeps its row when the
        // trash refused it.
        if (m_mov == MoveReplace || m_opn || cdTrack)
            host->insertFile(target, item->file);
        if (sourceGone || cdTrack || (m_rfl && !replaces && !del))
            host->removeFile(item->file);
    }
    log(target + QStringLiteral("\r\n\tSuccessfully created.\r\n"));
    return true;
}

void CConverter::FinishFile(EncodeItem *encodeItem, bool ok)
{
    auto *item = static_cast<Item *>(encodeItem);
    CMediaFile *file = item->file;
    file->ReleaseFileHandles(false);
    if (ok)
        ok = placeNewFile(item);
    if (ok) {
        ++m_ok;
    } else {
        ++m_failed;
        file->SetFlags(file->HasFlag(CMediaFile::FlagCdTrack) ? CMediaFile::FlagRipError
                                                              : CMediaFile::FlagConvertFailed);
    }
    file->ClearFlags(CMediaFile::FlagConverting);
    // The row and the editor show the file's state now (done, failed or never taken after a
    // cancel), not when something else happens to repaint them.
    file->UpdateViews();
    ConversionQueue &q = ConversionQueue::instance();
    q.done++;
    q.showOverallProgress();
    file->RemoveHolder(CMediaFile::HolderConverter);
}

void CConverter::DescribeRequest(QString &text) const
{
    if (m_settings.type >= 3)
        return;
    if (m_mov == MoveNew)
        text += QStringLiteral("+ Encode To:  \"") + m_exp + QStringLiteral("\"\r\n");
    else
        text += QStringLiteral("+ Replace original files\r\n");
    if (m_ovw)
        text += QStringLiteral("+ Overwite existing files\r\n");
    if (m_rfl)
        text += QStringLiteral("+ Remove files after encoding\r\n");
    if (m_del)
        text += QStringLiteral("+ Delete original files if successful\r\n");
    if (!m_opn)
        text += QStringLiteral("+ Don't open new files\r\n");
    text += QStringLiteral("\r\n");
}

void CancelConversions()
{
    ConversionQueue &q = ConversionQueue::instance();
    {
        std::lock_guard lock(q.mutex);
        q.cancelAll = true;
        if (q.worker)
            q.worker->PostCancel();
    }
    q.wake.notify_all();
}

void WaitForConversions()
{
    ConversionQueue &q = ConversionQueue::instance();
    std::thread supervisor;
    {
        std::lock_guard lock(q.mutex);
        supervisor = std::move(q.supervisor);
    }
    if (supervisor.joinable())
        supervisor.join();
}

void CancelAndWaitForConversions()
{
    CancelConversions();
    WaitForConversions();
}

bool IsConverting()
{
    ConversionQueue &q = ConversionQueue::instance();
    std::lock_guard lock(q.mutex);
    return q.converting;
}

} // namespace Transcoding
