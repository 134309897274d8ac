#pragma once

#include "platform/memory/SmPtr.h"

#include <QString>

#include <cstdint>

class CCtrlOptionTree;
class CSmartBuffer;
class QFile;

namespace Transcoding {

class KeyExchange;
struct EncoderSettings;

// Turns PCM into the bytes of one output format. The encoder worker owns one per request and
// drives it file by file: input format and Init when the format changes, BeginFile, Encode per
// block, then Finish or Abort. One thread at a time.
class CEncoderPlugin {
public:
    // Results of Encode and Finish besides a byte count.
    enum Result { WriteFailed = -2, EncoderFailed = -3, NoMemory = -8 };

    CEncoderPlugin() = default;
    virtual ~CEncoderPlugin() = default;
    CEncoderPlugin(const CEncoderPlugin &) = delete;
    CEncoderPlugin &operator=(const CEncoderPlugin &) = delete;

    virtual int GetType() const = 0;
    virtual void BuildSettingsUI(CCtrlOptionTree *) {}
    virtual void BindSettings(KeyExchange *, EncoderSettings *) {}
    virtual bool Init(const EncoderSettings *) { return true; }
    // n >= 0: the first n bytes of `out` go to the output file; else a Result.
    virtual int Encode(const uint8_t *block, int bytes, CSmartBuffer *out) = 0;
    // `file` is the worker's open temporary output, kept open (and owned) by the worker.
    virtual bool BeginFile(QFile *file, const QString &path);
    virtual int Finish(CSmartBuffer *) { return 0; }
    virtual bool Abort() { return true; }

    int m_rate = 0;
    int m_channels = 0;
    int m_bits = 0;
    QFile *m_output = nullptr;
    QString m_outputPath;
    bool m_notReady = true;
    bool m_beginPending = false;
};

// 0 LAME, 1 WMA, 2 and 4 WAV; any other type gives an empty pointer.
SmPtr<CEncoderPlugin> CreateEncoderPlugin(int type);
// Display name and about text; types 3 and 4 leave both as they are.
void GetEncoderInfo(int type, QString *name, QString *about);

} // namespace Transcoding
