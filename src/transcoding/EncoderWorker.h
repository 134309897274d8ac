#pragma once

#include "platform/memory/SmPtr.h"
#include "transcoding/Encoder.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class QFile;

namespace Transcoding {

class CEncoderPlugin;
struct EncoderSettings;

// One source file on its way through the worker; the request owns it and may extend it.
struct EncodeItem {
    QString sourcePath;
    QString pendingPath;       // the temporary output while the file is being encoded
    QString outputPath;        // the new file as the user will find it, named by the log ("" unknown)
    int64_t framesEncoded = 0; // PCM frames the encoder took, for checking the new file
    int inUseMark = -1;        // keeps the temporary output marked as in use until it is finished
    virtual ~EncodeItem() = default;
};

// What the worker needs of the request it serves. Called from the decode thread (MakeTempPath
// and FinishFile of a file whose output cannot be made) and from the worker thread.
class EncoderHost {
public:
    virtual ~EncoderHost() = default;
    virtual const EncoderSettings &encoderSettings() const = 0;
    virtual QString MakeTempPath(EncodeItem *item) = 0;
    // Called exactly once for every file that BeginFile took, with its outcome.
    virtual void FinishFile(EncodeItem *item, bool ok) = 0;
    virtual void log(const QString &text) = 0;
    virtual void setStatusText(const QString &text) = 0;
    virtual void setProgress(uint8_t progress) = 0;
    // The plug-in for the request's encoder type; tests put a fake in its place.
    virtual SmPtr<CEncoderPlugin> createPlugin(int type);
};

// The consumer side of one conversion request: it takes messages from the decoders through a
// bounded queue, encodes them on its own thread into a temporary file per source file and
// reports every file it took to the host exactly once. The host must outlive the worker.
class CEncoderWorker final : public CEncoder {
public:
    enum Status { Ok = 0, EncodeFailed = -3, NoSetup = -5, DecodeFailed = -6, Cancelled = -7 };
    // A data post waits while more than HighMark messages are queued, until LowMark remain.
    static constexpr size_t HighMark = 1000;
    static constexpr size_t LowMark = 200;

    explicit CEncoderWorker(EncoderHost *host);
    ~CEncoderWorker() override; // stops and joins the thread
    CEncoderWorker(const CEncoderWorker &) = delete;
    CEncoderWorker &operator=(const CEncoderWorker &) = delete;

    // Decode thread. False when the output cannot be made or the worker stopped: the file has
    // then been reported and finished as failed; the caller must not decode it.
    bool BeginFile(EncodeItem *item);
    void PostFormat(int rate, int channels, int bits) override;
    bool PostData(std::unique_ptr<uint8_t[]> block, int bytes, uint8_t progress) override;
    void PostDecodeError(int code) override;
    // After each file that began (false) and once after the last (true).
    void PostEndFile(bool final);
    // The current file is abandoned, later files are refused, the thread ends.
    void PostCancel();
    // Waits until the thread ended (at once when it never started).
    void Wait();

private:
    enum Kind { EndOfFile, Data, Begin, Format, DecodeError, Cancel };
    struct Msg {
        Kind kind = EndOfFile;
        int value = 0;
        int rate = 0;
        uint8_t progress = 0;
        std::unique_ptr<uint8_t[]> block;
        EncodeItem *item = nullptr;
        int fd = -1; // Begin: the new temporary file, opened for writing
    };

    void post(Msg msg);
    void run();
    bool handle(Msg &msg); // true ends the loop
    void onBegin(Msg &msg);
    void onFormat(const Msg &msg);
    void onData(Msg &msg);
    void onEnd();
    bool AbortFile(bool log);
    // Hands a file to the host's FinishFile, then lets its temporary output go.
    void finishFile(EncodeItem *item, bool ok);
    bool EndFile();
    bool writeOut(const uint8_t *data, int bytes);
    void closeOutput();
    void dropLeftovers();

    EncoderHost *m_host;
    SmPtr<CEncoderPlugin> m_plugin;
    std::unique_ptr<QFile> m_output;
    int m_status = Ok;
    EncodeItem *m_current = nullptr;

    std::mutex m_mutex; // guards the queue, m_started and m_stopped
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Msg> m_queue;
    bool m_started = false;
    bool m_stopped = false; // no message is taken any more
    std::atomic<bool> m_throttled{false};
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};

} // namespace Transcoding
