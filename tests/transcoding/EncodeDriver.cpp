/*
 * Test helpers that push PCM through an encoder plug-in into a file, build synthetic PCM, and read
 * stream facts back with ffprobe. EncodeDriver sets the input format on the plug-in before Init.
 * Each encodeFile or abandonFile call then opens a truncated output, calls BeginFile and Encode,
 * and ends with Finish or Abort. musicLikePcm and probe work on their own and are used to feed and
 * check real encoders.
 */
#include "EncodeDriver.h"

#include "ProgramRun.h"

#include "platform/memory/SmartBuffer.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

using namespace Transcoding;

// The format fields are written before Init runs, so Init sees them; the result is Init's own.
bool EncodeDriver::init(const EncoderSettings &settings, int rate, int channels, int bits)
{
    plugin->m_rate = rate;
    plugin->m_channels = channels;
    plugin->m_bits = bits;
    return plugin->Init(&settings);
}

bool EncodeDriver::encodeFile(const QString &path, const QByteArray &pcm, int blockBytes, QString *whyNot)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        *whyNot = "cannot open " + path;
        return false;
    }
    if (!plugin->BeginFile(&file, path)) {
        *whyNot = "BeginFile failed";
        return false;
    }
    // Splits pcm into blocks of blockBytes with a shorter last block, e.g. 10000 bytes at 4096
    // gives 4096, 4096 and 1808; blockBytes must be positive or `at` never advances.
    for (qsizetype at = 0; at < pcm.size(); at += blockBytes) {
        const int bytes = int(std::min<qsizetype>(blockBytes, pcm.size() - at));
        CSmartBuffer out;
        const int n = plugin->Encode(reinterpret_cast<const uint8_t *>(pcm.constData() + at), bytes, &out);
        // Taken before the error check, so even a failing call's buffer size counts.
        largestOutput = std::max(largestOutput, out.size());
        // A negative count is a failure; zero means the plug-in has nothing to write yet.
        if (n < 0) {
            *whyNot = QString("Encode gave %1").arg(n);
            return false;
        }
        // A short write counts as a failure, so the file never silently loses encoded bytes.
        if (n > 0 && file.isOpen() && file.write(reinterpret_cast<const char *>(out.data()), n) != n) {
            *whyNot = "write failed";
            return false;
        }
    }
    CSmartBuffer out;
    const int n = plugin->Finish(&out);
    if (n < 0) {
        *whyNot = QString("Finish gave %1").arg(n);
        return false;
    }
    // Finish may hand back trailing bytes, which go after every block.
    if (n > 0)
        file.write(reinterpret_cast<const char *>(out.data()), n);
    file.close();
    return true;
}

// Opens and begins the file, feeds all of pcm in a single Encode, then calls Abort and deletes the
// file; true only when Abort succeeded and Encode did not fail.
bool EncodeDriver::abandonFile(const QString &path, const QByteArray &pcm)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate) || !plugin->BeginFile(&file, path))
        return false;
    CSmartBuffer out;
    const int n = plugin->Encode(reinterpret_cast<const uint8_t *>(pcm.constData()), int(pcm.size()), &out);
    if (n > 0)
        file.write(reinterpret_cast<const char *>(out.data()), n);
    const bool ok = plugin->Abort();
    file.close();
    // Removed whatever Abort returned, so no partial output is left behind.
    QFile::remove(path);
    return ok && n >= 0;
}

QByteArray musicLikePcm(int rate, int channels, int frames)
{
    // The qsizetype cast comes first so frames * channels * 2 is computed without int overflow;
    // two bytes per 16-bit sample.
    QByteArray pcm(qsizetype(frames) * channels * 2, Qt::Uninitialized);
    auto *s = reinterpret_cast<int16_t *>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // Tremolo at 0.5 Hz between 0.2 and 1.0; with tone weights summing to 0.5, |v| stays at or
        // below 0.5, well inside int16 after scaling by 32767.
        const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
        for (int c = 0; c < channels; ++c) {
            // The low tone moves by 110 Hz per channel (220 Hz, then 330 Hz), so channels differ
            // and an encoder cannot fold them together.
            const double v =
                env * (0.30 * std::sin(2 * M_PI * (220 + 110 * c) * t) +
                       0.15 * std::sin(2 * M_PI * 1375 * t) + 0.05 * std::sin(2 * M_PI * 5230 * t + c));
            // Interleaved: frame i, channel c sits at i * channels + c.
            s[qsizetype(i) * channels + c] = int16_t(std::lround(v * 32767));
        }
    }
    return pcm;
}

ProbeResult probe(const QString &path)
{
    ProbeResult r;
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    // Without ffprobe on the path the result keeps ok false.
    if (ffprobe.isEmpty())
        return r;
    ProgramOptions options;
    options.limitMs = 30000;
    // Asks for the first audio stream only, printed as plain key=value lines.
    const ProgramResult p =
        runProgram(ffprobe,
                   {"-v", "error", "-select_streams", "a:0", "-show_entries",
                    "stream=codec_name,sample_rate,channels,start_time:format=duration,format_name", "-of",
                    "default=noprint_wrappers=1", path},
                   options);
    if (!p.succeeded())
        return r;
    r.output = QString::fromUtf8(p.out);
    for (const QString &line : r.output.split('\n')) {
        const QString key = line.section('=', 0, 0), value = line.section('=', 1);
        if (key == "codec_name")
            r.codec = value;
        else if (key == "sample_rate")
            r.rate = value.toInt();
        else if (key == "channels")
            r.channels = value.toInt();
        else if (key == "duration")
            r.duration = value.toDouble();
        else if (key == "start_time")
            r.startTime = value.toDouble();
    }
    // Set once ffprobe ran, even if some keys were missing from its output.
    r.ok = true;
    return r;
}
