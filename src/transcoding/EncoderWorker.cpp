#include "transcoding/EncoderWorker.h"

#include "platform/files/Shell.h"
#include "platform/memory/SmartBuffer.h"
#include "transcoding/EncoderPlugin.h"
#include "transcoding/EncoderSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace Transcoding {

namespace {

QString fileLine(const QString &path, const char *what)
{
    return path + QStringLiteral("\r\n\t") + QLatin1String(what) + QStringLiteral("\r\n");
}

} // namespace

SmPtr<CEncoderPlugin> EncoderHost::createPlugin(int type)
{
    return CreateEncoderPlugin(type);
}

CEncoderWorker::CEncoderWorker(EncoderHost *host)
    : m_host(host)
{}

CEncoderWorker::~CEncoderWorker()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopped)
            m_cancel = true;
    }
    m_wake.notify_all();
    Wait();
}

void CEncoderWorker::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CEncoderWorker::BeginFile(EncodeItem *item)
{
    bool refused;
    {
        std::lock_guard lock(m_mutex);
        // Started once only: a cancel never lets a later BeginFile start a second loop.
        if (!m_started && !m_cancel) {
            m_started = true;
            m_thread = std::thread(&CEncoderWorker::run, this);
        }
        refused = m_stopped || m_cancel;
    }
    if (refused) {
        m_host->FinishFile(item, false);
        return false;
    }

    const QString temp = m_host->MakeTempPath(item);
    // Created exclusively: a name that exists by now is never truncated. Marked in use until the
    // file is finished, so that a later run tells it from the leftovers of a killed one. A plain
    // descriptor crosses to the worker, not a QFile: a QObject made here would belong to this
    // thread.
    int fd = -1;
    if (!temp.isEmpty() && QDir().mkpath(QFileInfo(temp).absolutePath())) {
        item->inUseMark = platform::createInUseFile(temp);
        if (item->inUseMark >= 0)
            fd = ::fcntl(item->inUseMark, F_DUPFD_CLOEXEC, 0);
        if (fd < 0 && item->inUseMark >= 0) {
            QFile::remove(temp);
            ::close(item->inUseMark);
            item->inUseMark = -1;
        }
    }
    if (fd < 0) {
        // The new file's name, not the temporary one it would have been written under.
        m_host->log(fileLine(item->outputPath.isEmpty() ? temp : item->outputPath,
                             "Could not open file for writing. File aborted."));
        m_host->FinishFile(item, false);
        return false;
    }
    item->pendingPath = temp;

    Msg msg;
    msg.kind = Begin;
    msg.item = item;
    msg.fd = fd;
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopped) {
            m_queue.push_back(std::move(msg));
            m_wake.notify_one();
            return true;
        }
    }
    // The worker ended while the file was being made: nobody will take it.
    ::close(fd);
    QFile::remove(temp);
    item->pendingPath.clear();
    finishFile(item, false);
    return false;
}

void CEncoderWorker::finishFile(EncodeItem *item, bool ok)
{
    m_host->FinishFile(item, ok);
    if (item->inUseMark >= 0)
        ::close(item->inUseMark);
    item->inUseMark = -1;
}

void CEncoderWorker::post(Msg msg)
{
    std::lock_guard lock(m_mutex);
    if (m_stopped)
        return;
    m_queue.push_back(std::move(msg));
    m_wake.notify_one();
}

void CEncoderWorker::PostFormat(int rate, int channels, int bits)
{
    Msg msg;
    msg.kind = Format;
    msg.rate = rate;
    msg.value = (channels & 0xffff) | (bits << 16);
    post(std::move(msg));
}

bool CEncoderWorker::PostData(std::unique_ptr<uint8_t[]> block, int bytes, uint8_t progress)
{
    std::unique_lock lock(m_mutex);
    // Decoders are faster than encoders: hold them back rather than buffer a whole file.
    if (m_started && m_queue.size() > HighMark) {
        m_throttled = true;
        m_drained.wait(lock, [this] { return m_queue.size() <= LowMark || m_stopped; });
        if (m_stopped)
            return false;
        m_throttled = false;
    }
    if (m_stopped)
        return false;
    Msg msg;
    msg.kind = Data;
    msg.block = std::move(block);
    msg.value = bytes;
    msg.progress = progress;
    m_queue.push_back(std::move(msg));
    m_wake.notify_one();
    return true;
}

void CEncoderWorker::PostDecodeError(int code)
{
    Msg msg;
    msg.kind = DecodeError;
    msg.value = code;
    post(std::move(msg));
}

void CEncoderWorker::PostEndFile(bool final)
{
    Msg msg;
    msg.kind = EndOfFile;
    msg.value = final ? 1 : 0;
    post(std::move(msg));
}

void CEncoderWorker::PostCancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancel = true;
        Msg msg;
        msg.kind = Cancel;
        if (!m_stopped)
            m_queue.push_back(std::move(msg));
    }
    m_wake.notify_all();
}

void CEncoderWorker::run()
{
    for (;;) {
        Msg msg;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_cancel; });
            if (m_cancel)
                break;
            msg = std::move(m_queue.front());
            m_queue.pop_front();
            if (m_throttled && m_queue.size() <= LowMark)
                m_drained.notify_all();
        }
        if (handle(msg))
            break;
    }
    if (m_cancel) {
        m_status = Cancelled;
        if (m_current) {
            m_host->log(QStringLiteral("* Operation cancelled.\r\n"));
            AbortFile(false);
        }
    }
    dropLeftovers();
    m_plugin = {};
}

void CEncoderWorker::dropLeftovers()
{
    std::deque<Msg> left;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        left.swap(m_queue);
    }
    m_drained.notify_all();
    // Files whose begin was queued but never taken still end exactly once, as failed.
    for (Msg &msg : left) {
        if (msg.kind != Begin)
            continue;
        ::close(msg.fd);
        QFile::remove(msg.item->pendingPath);
        msg.item->pendingPath.clear();
        finishFile(msg.item, false);
    }
}

bool CEncoderWorker::handle(Msg &msg)
{
    switch (msg.kind) {
    case Begin:
        onBegin(msg);
        return false;
    case Format:
        onFormat(msg);
        return false;
    case Data:
        onData(msg);
        return false;
    case EndOfFile:
        onEnd();
        return msg.value == 1;
    case DecodeError:
        m_status = DecodeFailed;
        AbortFile(true);
        return false;
    case Cancel:
        m_status = Cancelled;
        AbortFile(true);
        return true;
    }
    return false;
}

void CEncoderWorker::onBegin(Msg &msg)
{
    if (m_current)
        onEnd(); // its end never came
    m_current = msg.item;
    m_host->setStatusText(QFileInfo(m_current->sourcePath).fileName());
    m_host->setProgress(0);
    m_status = Ok;
    const int type = m_host->encoderSettings().type;
    if (!m_plugin || m_plugin->GetType() != type)
        m_plugin = m_host->createPlugin(type);
    closeOutput();
    m_output = std::make_unique<QFile>();
    // The QFile owns the descriptor from here on and closes it.
    if (!m_output->open(msg.fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(msg.fd);
        m_output.reset();
    }
    msg.fd = -1;
    if (m_plugin) {
        m_plugin->m_outputPath = m_current->pendingPath;
        m_plugin->m_beginPending = true;
    }
}

void CEncoderWorker::onFormat(const Msg &msg)
{
    const int channels = msg.value & 0xffff, bits = msg.value >> 16;
    if (m_plugin) {
        if (m_plugin->m_rate == msg.rate && m_plugin->m_channels == channels && m_plugin->m_bits == bits)
            return; // set up for an earlier file of this format
        m_plugin->m_rate = msg.rate;
        m_plugin->m_channels = channels;
        m_plugin->m_bits = bits;
        m_plugin->m_notReady = !m_plugin->Init(&m_host->encoderSettings());
        if (!m_plugin->m_notReady)
            return;
        // A failed set-up must not pass for this format at the next file.
        m_plugin->m_rate = 0;
    }
    m_host->log(QStringLiteral("* An unknown error occured\r\n"));
    m_status = NoSetup;
    AbortFile(true);
}

void CEncoderWorker::onData(Msg &msg)
{
    if (m_status != Ok)
        return;
    if (!m_current) {
        m_host->setProgress(msg.progress);
        return;
    }
    if (!m_plugin || m_plugin->m_notReady) {
        m_status = EncodeFailed;
        AbortFile(true);
        return;
    }
    if (m_plugin->m_beginPending) {
        m_plugin->m_beginPending = false;
        if (!m_output || !m_plugin->BeginFile(m_output.get(), m_current->pendingPath)) {
            m_status = EncodeFailed;
            AbortFile(true);
            return;
        }
    }
    if (msg.value > 0) {
        CSmartBuffer out;
        const int n = m_plugin->Encode(msg.block.get(), msg.value, &out);
        if (n < 0 || (n > 0 && !writeOut(out.data(), n))) {
            m_status = EncodeFailed;
            AbortFile(true);
            return;
        }
        const int frameBytes = m_plugin->m_channels * m_plugin->m_bits / 8;
        if (frameBytes > 0)
            m_current->framesEncoded += msg.value / frameBytes;
    }
    m_host->setProgress(msg.progress);
}

void CEncoderWorker::onEnd()
{
    if (m_status != Ok || !m_current)
        return;
    if (EndFile()) {
        EncodeItem *done = m_current;
        m_current = nullptr;
        // The name stays up while the new file is tagged and put in place.
        finishFile(done, true);
        m_host->setStatusText(QString());
        return;
    }
    m_status = EncodeFailed;
    m_host->log(fileLine(m_current->sourcePath, "An error occured while encoding new file. File aborted."));
    AbortFile(false);
}

bool CEncoderWorker::EndFile()
{
    // A source that gave no PCM never began its output: it is a failed file, and the
    // plug-in's state of the previous file must not be finished a second time.
    if (!m_plugin || m_plugin->m_notReady || m_plugin->m_beginPending)
        return false;
    CSmartBuffer out;
    const int n = m_plugin->Finish(&out);
    if (n < 0 || (n > 0 && !writeOut(out.data(), n)))
        return false;
    if (!m_output || !m_output->flush())
        return false;
    closeOutput();
    return true;
}

bool CEncoderWorker::writeOut(const uint8_t *data, int bytes)
{
    return m_output && m_output->write(reinterpret_cast<const char *>(data), bytes) == bytes;
}

void CEncoderWorker::closeOutput()
{
    if (m_plugin)
        m_plugin->m_output = nullptr;
    if (m_output)
        m_output->close();
    m_output.reset();
}

bool CEncoderWorker::AbortFile(bool log)
{
    if (!m_current)
        return false;
    if (log) {
        if (m_status == Cancelled)
            m_host->log(QStringLiteral("* Operation cancelled.\r\n"));
        else if (m_status == DecodeFailed)
            m_host->log(
                fileLine(m_current->sourcePath, "An error occured while decoding file. File aborted."));
        else
            m_host->log(
                fileLine(m_current->sourcePath, "An error occured while encoding new file. File aborted."));
    }
    if (m_plugin && !m_plugin->m_notReady && !m_plugin->m_beginPending)
        m_plugin->Abort();
    if (m_plugin)
        m_plugin->m_beginPending = false;
    closeOutput();
    QFile::remove(m_current->pendingPath);
    m_current->pendingPath.clear();
    EncodeItem *failed = m_current;
    m_current = nullptr;
    finishFile(failed, false);
    m_host->setStatusText(QString());
    return true;
}

} // namespace Transcoding
