// Encodes a generated 10-minute music-like WAV through the LAME plug-in and through the `lame`
// command at equal settings, and prints the CPU time and output size of each.
//   bench_encode_lame [minutes]
#include "platform/memory/SmartBuffer.h"
#include "transcoding/EncoderPluginLame.h"
#include "transcoding/EncoderSettings.h"

#include "SynthAudio.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>

using namespace Transcoding;
using BenchAudio::musicLikePcm;
using BenchAudio::wavFile;

namespace {

// Adds user and system CPU time for this process or its waited-for children; seconds and
// microseconds are summed separately, so 1 s 600000 µs plus 0 s 500000 µs gives 1 + 1.1 = 2.1 s.
// The zeroed rusage makes a failed call read as 0.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Fills the plug-in's settings from a fixed table of id and value pairs; main overwrites ids 5, 3
// and 9 for each mode.
EncoderSettings lameDefaults()
{
    EncoderSettings s;
    const std::pair<int, int> defaults[] = {{3, 128}, {4, 5},   {2, 6},   {1, 1},   {5, 48},  {6, 1001},
                                            {7, 128}, {8, 4},   {9, 128}, {10, 5},  {14, 11}, {16, 1},
                                            {19, 1},  {25, 51}, {27, -1}, {29, -1}, {30, 7},  {31, -1},
                                            {33, -1}, {34, -1}, {36, -1}};
    for (const auto &[id, value] : defaults)
        s.values[id] = value;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    // A non-numeric argument reads as 0 through atoi and is raised to 1 minute.
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rate = 44100;
    const QString lame = QStandardPaths::findExecutable("lame");
    QTemporaryDir dir;
    // The PCM buffer holds rate * 60 * minutes frames: 26,460,000 for the default 10 minutes.
    const QByteArray pcm = musicLikePcm(rate, rate * 60 * minutes);
    {
        // The file lives in its own scope so it is closed, and its data written out, before the
        // command reads in.wav.
        QFile wav(dir.filePath("in.wav"));
        if (!wav.open(QIODevice::WriteOnly) || wav.write(wavFile(pcm, rate)) < 0)
            return 1;
    }
    // A mode pairs the values the plug-in gets for ids 5, 3 and 9 with the command-line arguments
    // meant to match them.
    struct Mode {
        const char *name;
        int mode, bitr, abrm;
        QStringList args; // the same settings for the command: quality 3, joint stereo, input rate
    };
    const QStringList common = {"--quiet", "-q",         "3",    "-m",
                                "j",       "--resample", "44.1", "--strictly-enforce-ISO"};
    const Mode modes[] = {
        {"CBR 128", 47, 128, 128, QStringList{"-b", "128", "--cbr"} + common},
        {"VBR 4", 48, 128, 128, QStringList{"-V", "4"} + common},
        {"ABR 160", 49, 128, 160, QStringList{"--abr", "160"} + common},
    };
    std::printf("%d min of 44.1 kHz stereo, LAME %s\n", minutes,
                qPrintable(CEncoderPlugin_Lame::LameVersion()));
    std::printf("%-8s %12s %12s %8s %12s %12s %8s\n", "mode", "plug-in s", "lame s", "ratio", "plug-in B",
                "lame B", "size %");
    for (const Mode &m : modes) {
        EncoderSettings s = lameDefaults();
        s.values[5] = m.mode;
        s.values[3] = m.bitr;
        s.values[9] = m.abrm;
        CEncoderPlugin_Lame plugin;
        plugin.m_rate = rate;
        plugin.m_channels = 2;
        plugin.m_bits = 16;
        QFile out(dir.filePath("plugin.mp3"));
        // Taken before Init, so the plug-in's figure covers set-up, encoding, finishing and the
        // file writes.
        const double before = cpuSeconds(RUSAGE_SELF);
        if (!plugin.Init(&s) || !out.open(QIODevice::ReadWrite | QIODevice::Truncate) ||
            !plugin.BeginFile(&out, out.fileName()))
            return 2;
        // 18432 bytes is 4608 frames of 16-bit stereo at 4 bytes a frame; the last block is cut to
        // what remains.
        const int block = 4608 * 4; // what the decoders hand over at a time
        for (qsizetype at = 0; at < pcm.size(); at += block) {
            CSmartBuffer buffer;
            const int n = plugin.Encode(reinterpret_cast<const uint8_t *>(pcm.constData() + at),
                                        int(std::min<qsizetype>(block, pcm.size() - at)), &buffer);
            // Encode returns the byte count it put in the buffer; a negative count or a short
            // write ends the run.
            if (n < 0 || out.write(reinterpret_cast<const char *>(buffer.data()), n) != n)
                return 3;
        }
        CSmartBuffer buffer;
        if (plugin.Finish(&buffer) != 0)
            return 4;
        out.close();
        const double pluginCpu = cpuSeconds(RUSAGE_SELF) - before;
        const qint64 pluginSize = QFileInfo(out.fileName()).size();

        double lameCpu = 0;
        qint64 lameSize = 0;
        if (!lame.isEmpty()) {
            // RUSAGE_CHILDREN grows only once a child has been waited for, so the reading after
            // waitForFinished minus this one is this lame run's CPU time.
            const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
            QProcess p;
            p.start(lame, m.args + QStringList{dir.filePath("in.wav"), dir.filePath("cmd.mp3")});
            // Waits with no timeout; a start failure or a non-zero exit code ends the run.
            if (!p.waitForFinished(-1) || p.exitCode() != 0)
                return 5;
            lameCpu = cpuSeconds(RUSAGE_CHILDREN) - childBefore;
            lameSize = QFileInfo(dir.filePath("cmd.mp3")).size();
        }
        // Ratio and size % print as 0 without the command; plug-in 9,700,000 B against lame
        // 10,000,000 B gives a size % of -3.00.
        std::printf("%-8s %12.2f %12.2f %8.3f %12lld %12lld %8.2f\n", m.name, pluginCpu, lameCpu,
                    lameCpu > 0 ? pluginCpu / lameCpu : 0.0, (long long)pluginSize, (long long)lameSize,
                    lameSize > 0 ? 100.0 * double(pluginSize - lameSize) / double(lameSize) : 0.0);
    }
    if (lame.isEmpty())
        std::printf("the lame command is not installed: no comparison\n");
    return 0;
}
