// Decode speed of our decoders against the command-line tools, as realtime factors (seconds of
// audio decoded per second of wall time; best of three runs).
//
//   build/bench/transcoding/bench_decode [MINUTES]
//
// Makes a stereo 44.1 kHz source of MINUTES minutes (10 by default: a sweep over pink noise) with
// sox, encodes it to MP3 (lame -V 4), FLAC and WMA (ffmpeg, wmav2 128 kbit/s) in a temporary
// folder, then decodes each into a null sink through our readers, beside `ffmpeg -f null` and
// `lame --decode`. Needs sox, lame, flac and ffmpeg on PATH.
#include "transcoding/DecoderPluginMp3.h"
#include "transcoding/DecoderPluginReader.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace Transcoding;

namespace {

// Returns -1 as soon as any of the three runs reports failure, which report then prints as failed;
// otherwise the shortest of the three wall times in seconds.
double bestSeconds(const std::function<bool()> &run)
{
    // Starts far above any real time so that the first finished run always becomes the best.
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!run())
            return -1;
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Waits for the program without a timeout and throws its standard output away while its errors
// still reach the terminal. Success means a normal exit with code 0; a program that cannot start
// also yields false.
bool tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Open returning nonzero counts as failure. The loop takes a positive count from Read as decoded
// bytes, zero as the end and a negative count as an error. A decode that ends without a single
// byte also counts as failed.
bool decodeToNull(CDecoderPlugin &decoder, const QString &path)
{
    if (decoder.Open(path) != 0)
        return false;
    std::unique_ptr<uint8_t[]> block;
    int64_t bytes = 0;
    for (int n; (n = decoder.Read(&block)) != 0;) {
        if (n < 0)
            return false;
        bytes += n; // the null sink
    }
    return bytes > 0;
}

// The realtime factor is audio seconds over wall seconds, and the ratio is above 1 when ours is
// faster. For 600 s of audio decoded in 2 s by ours and 3 s by the reference, this prints 300.0x,
// 200.0x and ratio 1.50.
void report(const char *what, double audioSeconds, double ours, double reference, const char *referenceName)
{
    if (ours <= 0 || reference <= 0) {
        std::printf("%-22s failed\n", what);
        return;
    }
    std::printf("%-22s ours %7.1fx realtime   %-16s %7.1fx   ratio %.2f\n", what, audioSeconds / ours,
                referenceName, audioSeconds / reference, reference / ours);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A non-numeric or non-positive argument gives atoi 0 or less, which is clamped to one minute.
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const double audioSeconds = minutes * 60.0;
    // The folder and every file made in it are removed when dir goes out of scope at the end of
    // main.
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("source.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("source.mp3"));
    const QString flac = dir.filePath(QStringLiteral("source.flac"));
    const QString wma = dir.filePath(QStringLiteral("source.wma"));
    // The length passed to sox synth is in whole seconds, so ten minutes gives "600".
    const QString length = QString::number(minutes * 60);
    std::printf("making %d minutes of test audio...\n", minutes);
    // Flushes the message so it shows before the slow generation starts.
    std::fflush(stdout);
    const QString sweep = dir.filePath(QStringLiteral("sweep.wav"));
    const QString noise = dir.filePath(QStringLiteral("noise.wav"));
    // The || chain stops at the first failing step, and the order matters. The mix needs both the
    // sweep and the noise, and all three encoders read the mixed wav.
    if (!tool(QStringLiteral("sox"),
              {QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
               QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), sweep,
               QStringLiteral("synth"), length, QStringLiteral("sine"), QStringLiteral("100-4000"),
               QStringLiteral("sine"), QStringLiteral("150-6000"), QStringLiteral("vol"),
               QStringLiteral("0.4")}) ||
        !tool(QStringLiteral("sox"),
              {QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
               QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), noise,
               QStringLiteral("synth"), length, QStringLiteral("pinknoise"), QStringLiteral("vol"),
               QStringLiteral("0.2")}) ||
        !tool(QStringLiteral("sox"), {QStringLiteral("-R"), QStringLiteral("-m"), sweep, noise, wav}) ||
        !tool(QStringLiteral("lame"),
              {QStringLiteral("--quiet"), QStringLiteral("-V"), QStringLiteral("4"), wav, mp3}) ||
        !tool(QStringLiteral("flac"), {QStringLiteral("--silent"), QStringLiteral("-o"), flac, wav}) ||
        !tool(QStringLiteral("ffmpeg"),
              {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
               QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("wmav2"),
               QStringLiteral("-b:a"), QStringLiteral("128k"), wma})) {
        std::fprintf(stderr,
                     "bench_decode: cannot make the test files (sox, lame, flac and ffmpeg are needed)\n");
        return 1;
    }
    // Times ffmpeg decoding into its null muxer, so the tool's process start is part of each run.
    const auto ffmpegNull = [](const QString &path) {
        return bestSeconds([&] {
            return tool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                         QStringLiteral("-")});
        });
    };
    // Builds a fresh decoder inside every timed run, so construction and Open are timed along with
    // the decoding.
    const auto generic = [](const QString &path) {
        return bestSeconds([&] {
            CDecoderPlugin_Generic decoder;
            return decodeToNull(decoder, path);
        });
    };
    report("MP3 (FFmpeg reader)", audioSeconds, generic(mp3), ffmpegNull(mp3), "ffmpeg -f null");
    // This MP3 decoder is compared with lame's own decoder instead of ffmpeg.
    report("MP3 (LAME hip)", audioSeconds, bestSeconds([&] {
               CDecoderPlugin_Mp3 decoder;
               return decodeToNull(decoder, mp3);
           }),
           bestSeconds([&] {
               // Decoded audio goes to /dev/null, matching the null sink on our side.
               return tool(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("--decode"),
                                                    mp3, QStringLiteral("/dev/null")});
           }),
           "lame --decode");
    report("FLAC (FFmpeg reader)", audioSeconds, generic(flac), ffmpegNull(flac), "ffmpeg -f null");
    report("WMA (FFmpeg reader)", audioSeconds, bestSeconds([&] {
               CDecoderPlugin_WM decoder;
               return decodeToNull(decoder, wma);
           }),
           ffmpegNull(wma), "ffmpeg -f null");
    // Returns 0 even when a row printed failed; only the generation step sets a failing exit code.
    return 0;
}
