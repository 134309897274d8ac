#pragma once

#include "platform/memory/SmPtr.h"
#include "transcoding/EncoderSettings.h"
#include "transcoding/EncoderWorker.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class CMediaFile;

namespace platform {
struct ShellResult;
}

namespace Transcoding {

class ConversionLog;
class KeyExchange;

// One order to convert or rip a list of files: its options, its files and the post-processing
// of every finished file (naming, placing, replacing or deleting the source). Requests run one
// after another on one supervisor thread (see QueueRequest).
class CConverter final : public EncoderHost {
public:
    enum Move { MoveReplace = 1209, MoveNew = 1210 };

    static SmPtr<CConverter> Create(int mode);
    ~CConverter() override;

    // Loads (absent keys take their defaults) or stores the options and encoder settings.
    void SerializeSettings(KeyExchange *exchange);
    void AddFile(CMediaFile *file);
    // A request that is not run (refused, described only) lets go of itself so it can go.
    void Discard() { m_self = {}; }
    // The one question a request asks before it runs (replacing, deleting or overwriting files,
    // in that order of precedence); empty when none applies.
    QString ConfirmationQuestion() const;
    // Asks ConfirmationQuestion through the registered ConverterHost (unless the caller asked it
    // already: `askFirst` false), checks and marks the files, then runs the request or queues it
    // behind the running one. False with the reason in `whyNot` when it is refused (empty when
    // the user declined); nothing is marked then.
    bool QueueRequest(QString *whyNot, bool askFirst = true);

    // Where the new file of `file` goes (before any numbering).
    QString MakeOutputPath(CMediaFile *file) const;
    void DescribeRequest(QString &text) const;
    // Built-in preset n of the request's mode (converter 0..19, ripper 0..3): its settings text
    // and shown name; false past the end. Leaves the request holding the preset's settings.
    bool GetBuiltInPreset(int n, QString *text, QString *name);

    // EncoderHost
    const EncoderSettings &encoderSettings() const override { return m_settings; }
    QString MakeTempPath(EncodeItem *item) override;
    void FinishFile(EncodeItem *item, bool ok) override;
    void log(const QString &text) override;
    // The encoder worker's file name and progress go straight to the progress log's status
    // line and file bar; its window shows them on its own timer.
    void setStatusText(const QString &text) override;
    void setProgress(uint8_t progress) override;

    // Options, in the order of the settings text.
    int m_mov = MoveNew;
    int m_opn = 1;
    int m_rfl = 0;
    int m_del = 0;
    int m_ovw = 0;
    QString m_exp;
    EncoderSettings m_settings;
    int m_mode = 0;

    std::atomic<int> m_ok{0};
    std::atomic<int> m_failed{0};
    std::atomic<uint8_t> m_progress{0};

    // Sends a file to the trash; tests put a failing or recording one in its place.
    std::function<platform::ShellResult(const QString &)> m_trash;
    // Whether the action queue still holds the file (a save, a move): such a file is converted
    // after its actions. The program's queue by default; tests put their own in its place.
    std::function<bool(const CMediaFile *)> m_hasPendingActions;
    // Whether a new file is whole before a file of the user's goes for it: it decodes to the
    // length the encoder took, within one MP3 frame and its encoder delay. Tests damage the file
    // before it is looked at.
    std::function<bool(const QString &temp, int64_t framesEncoded)> m_isWhole;

private:
    struct Item;
    CConverter() = default;
    void Run();
    void DecodeLoop(CEncoderWorker *worker, const SmPtr<CEncoder> &encoder);
    Item *TakeNextFile();
    void saveBeforeConverting(CMediaFile *file);
    bool placeNewFile(Item *item);
    bool trashFile(const QString &path);
    bool cloneTags(CMediaFile *file, const QString &temp, const QString &target);

    SmPtr<CConverter> m_self;
    std::set<QString> m_sweptFolders; // decode thread: folders cleared of stale temporary files
    std::vector<std::unique_ptr<Item>> m_files;
    std::deque<Item *> m_order; // files not taken yet; decode thread, then the supervisor
    friend struct ConversionQueue;
};

// Whether `name` is one of the converter's temporary output files.
bool IsConversionTempName(const QString &name);

// The converter's progress log (made on first use, lives until exit).
ConversionLog &GetProgressLog();
// Cancels the running and waiting requests; their files are finished as failed.
void CancelConversions();
// Waits until no request runs any more.
void WaitForConversions();
void CancelAndWaitForConversions();
bool IsConverting();

} // namespace Transcoding
