// Converts generated WAV files to MP3 through the converter (decode thread, encoder worker, tags,
// naming) and through the `lame` command at equal settings, and prints the CPU and wall time of
// each: first one long file at CBR 192 kbit/s and at VBR 2, then many one-minute files at CBR
// 128 kbit/s with the converter's wall time beside its decoding and encoding run one after the
// other, and last its cost per file beyond decoding and encoding for many short files.
//
//   bench_convert [FILES] [SECONDS] [SHORT_FILES] [SHORT_SECONDS] [ROUNDS] [MINUTES]
//
// Defaults: one file of 10 minutes, then 16 files of 60 s, then 100 files of 2 s (44.1 kHz stereo
// music-like audio, made in a temporary folder), 3 rounds; FILES 0 measures the long file only.
// Both sides use quality 3, joint stereo and strict ISO; `lame` runs without its ReplayGain
// analysis, which the converter does not do. Needs `lame` on PATH.
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "platform/memory/SmartBuffer.h"
#include "transcoding/Converter.h"
#include "transcoding/DecodeJob.h"
#include "transcoding/EncoderPluginLame.h"
#include "transcoding/SettingsText.h"

#include "SynthAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

using namespace Transcoding;
using BenchAudio::musicLikePcm;
using BenchAudio::wavFile;

namespace {

// The converter's settings text and the `lame` arguments that ask LAME for the same.
struct Setting {
    const char *name;
    QString text;
    QStringList lameArgs;
};

QStringList lameArgs(const QStringList &mode)
{
    return QStringList{"--quiet"} + mode +
           QStringList{
               "-q", "3", "-m", "j", "--resample", "44.1", "--strictly-enforce-ISO", "--noreplaygain"};
}

const Setting kCbr128{"CBR 128", QStringLiteral("enc:mp3\r\nmode:47\r\nbitr:128"),
                      lameArgs({"-b", "128", "--cbr"})};
const Setting kCbr192{"CBR 192", QStringLiteral("enc:mp3\r\nmode:47\r\nbitr:192"),
                      lameArgs({"-b", "192", "--cbr"})};
// VBR quality 7 of the converter's 0..9 is LAME's -V 2 (new VBR, mtrh, LAME's default).
const Setting kVbr2{"VBR 2", QStringLiteral("enc:mp3\r\nmode:48\r\nvbrm:4\r\nvbrq:7"), lameArgs({"-V", "2"})};

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QStringList makeWavs(const QString &folder, int count, int seconds)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/in%1.wav").arg(i, 3, 10, QLatin1Char('0'));
        QFile wav(path);
        if (!wav.open(QIODevice::WriteOnly) ||
            wav.write(wavFile(musicLikePcm(44100, 44100 * seconds, 12345 + i), 44100)) < 0)
            return {};
        paths << path;
    }
    return paths;
}

struct Times {
    double cpu = 0;
    double wall = 0;
};

// The converter on the files, new files beside them; false when a file failed.
bool convert(const QStringList &paths, Times *times, const Setting &setting = kCbr128)
{
    std::vector<CMediaFile *> files;
    auto request = CConverter::Create(0);
    {
        SettingsText load(setting.text, false);
        request->SerializeSettings(&load);
    }
    const double cpu = cpuSeconds(RUSAGE_SELF), wall = now();
    for (const QString &path : paths) {
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
        if (!file)
            return false;
        files.push_back(file);
        request->AddFile(file);
    }
    QString why;
    if (!request->QueueRequest(&why)) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(why));
        return false;
    }
    WaitForConversions();
    times->wall = now() - wall;
    times->cpu = cpuSeconds(RUSAGE_SELF) - cpu;
    bool ok = true;
    for (CMediaFile *file : files) {
        ok = ok && !file->HasFlag(CMediaFile::FlagConvertFailed);
        CMediaFileMap::instance().RemoveFile(file);
    }
    return ok;
}

bool lameCommand(const QString &lame, const QStringList &paths, const QString &outFolder, Times *times,
                 const Setting &setting = kCbr128)
{
    QDir().mkpath(outFolder);
    const double cpu = cpuSeconds(RUSAGE_CHILDREN), wall = now();
    for (const QString &path : paths) {
        QProcess process;
        process.start(lame,
                      setting.lameArgs +
                          QStringList{path, outFolder + "/" + QFileInfo(path).completeBaseName() + ".mp3"});
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return false;
    }
    times->wall = now() - wall;
    times->cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu;
    return true;
}

// Our decoders alone, file after file, the PCM kept for the encoding run.
bool decodeOnly(const QStringList &paths, std::vector<QByteArray> *pcm, Times *times)
{
    const double cpu = cpuSeconds(RUSAGE_SELF), wall = now();
    for (const QString &path : paths) {
        CDecodeJob job;
        DecodeSource source;
        source.path = path;
        if (ChooseDecoder(&job, source) < 0)
            return false;
        QByteArray all;
        std::unique_ptr<uint8_t[]> block;
        for (int n; (n = job.m_Decoder->Read(&block)) != 0;) {
            if (n < 0)
                return false;
            all.append(reinterpret_cast<const char *>(block.get()), n);
        }
        pcm->push_back(all);
    }
    times->wall = now() - wall;
    times->cpu = cpuSeconds(RUSAGE_SELF) - cpu;
    return true;
}

// The LAME plug-in alone on decoded PCM, file after file.
bool encodeOnly(const std::vector<QByteArray> &pcm, const QString &folder, Times *times)
{
    EncoderSettings settings;
    {
        SettingsText load(kCbr128.text, false);
        settings.Exchange(&load);
    }
    const double cpu = cpuSeconds(RUSAGE_SELF), wall = now();
    int i = 0;
    for (const QByteArray &data : pcm) {
        CEncoderPlugin_Lame plugin;
        plugin.m_rate = 44100;
        plugin.m_channels = 2;
        plugin.m_bits = 16;
        QFile out(folder + QStringLiteral("/enc%1.mp3").arg(i++));
        if (!plugin.Init(&settings) || !out.open(QIODevice::ReadWrite | QIODevice::Truncate) ||
            !plugin.BeginFile(&out, out.fileName()))
            return false;
        constexpr int kBlock = 4608 * 4;
        for (qsizetype at = 0; at < data.size(); at += kBlock) {
            CSmartBuffer buffer;
            const int n = plugin.Encode(reinterpret_cast<const uint8_t *>(data.constData() + at),
                                        int(std::min<qsizetype>(kBlock, data.size() - at)), &buffer);
            if (n < 0 || out.write(reinterpret_cast<const char *>(buffer.data()), n) != n)
                return false;
        }
        CSmartBuffer buffer;
        if (plugin.Finish(&buffer) != 0)
            return false;
    }
    times->wall = now() - wall;
    times->cpu = cpuSeconds(RUSAGE_SELF) - cpu;
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

// One long file through the converter and through `lame`, at each setting, round after round;
// false when a conversion failed.
bool compareOnOneFile(const QString &lame, const QString &folder, int minutes, int rounds)
{
    const QStringList wav = makeWavs(folder + "/in", 1, minutes * 60);
    if (wav.isEmpty())
        return false;
    const QString made = folder + "/in/Cnv. in000.mp3";
    for (const Setting *setting : {&kCbr192, &kVbr2}) {
        std::vector<double> ourCpu, ourWall, lameCpu, lameWall, ratios;
        qint64 ourSize = 0, lameSize = 0;
        for (int round = 0; round < rounds; ++round) {
            QFile::remove(made);
            Times ours, theirs;
            if (!convert(wav, &ours, *setting) ||
                !lameCommand(lame, wav, folder + "/lame", &theirs, *setting))
                return false;
            ourSize = fileSize(made);
            lameSize = fileSize(folder + "/lame/in000.mp3");
            ourCpu.push_back(ours.cpu);
            ourWall.push_back(ours.wall);
            lameCpu.push_back(theirs.cpu);
            lameWall.push_back(theirs.wall);
            ratios.push_back(ours.cpu / theirs.cpu);
            std::printf(
                "%d min, %s, round %d:  converter cpu %.2f s wall %.2f s | lame cpu %.2f s wall %.2f s | "
                "cpu ratio %.3f\n",
                minutes, setting->name, round + 1, ours.cpu, ours.wall, theirs.cpu, theirs.wall,
                ratios.back());
        }
        std::printf(
            "%d min, %s:  median of %d rounds: converter cpu %.2f s wall %.2f s | lame cpu %.2f s wall "
            "%.2f s | cpu ratio %.3f (target at most 1.05); sizes %lld and %lld bytes\n",
            minutes, setting->name, rounds, median(ourCpu), median(ourWall), median(lameCpu),
            median(lameWall), median(ratios), (long long)ourSize, (long long)lameSize);
    }
    QFile::remove(made);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(0, std::atoi(argv[1])) : 16;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    const int shortFiles = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100;
    const int shortSeconds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 2;
    const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 3;
    const int minutes = argc > 6 ? std::max(1, std::atoi(argv[6])) : 10;
    const QString lame = QStandardPaths::findExecutable("lame");
    if (lame.isEmpty()) {
        std::fprintf(stderr, "lame is not on PATH\n");
        return 1;
    }
    QTemporaryDir dir;
    std::printf("MP3, q 3, joint stereo; LAME %s; %d cores\n", qPrintable(CEncoderPlugin_Lame::LameVersion()),
                QThread::idealThreadCount());
    if (!compareOnOneFile(lame, dir.filePath("one"), minutes, rounds))
        return 7;
    if (files == 0)
        return 0;
    const QStringList longWavs = makeWavs(dir.filePath("long"), files, seconds);
    const QStringList shortWavs = makeWavs(dir.filePath("short"), shortFiles, shortSeconds);
    if (longWavs.isEmpty() || shortWavs.isEmpty())
        return 2;
    std::printf("MP3 CBR 128 kbit/s\n");

    // The machine's speed drifts while the bench runs: the converter, `lame` and our decoding and
    // encoding alone are measured in turn, round after round, and each figure is the median of
    // the rounds' ratios.
    std::vector<double> cpuRatios, wallShares;
    for (int round = 0; round < rounds; ++round) {
        Times ours, theirs;
        if (!convert(longWavs, &ours) || !lameCommand(lame, longWavs, dir.filePath("lame"), &theirs))
            return 3;
        std::vector<QByteArray> pcm;
        Times decode, encode;
        QDir().mkpath(dir.filePath("enc"));
        const bool measured =
            decodeOnly(longWavs, &pcm, &decode) && encodeOnly(pcm, dir.filePath("enc"), &encode);
        pcm.clear();
        if (!measured)
            return 4;
        cpuRatios.push_back(ours.cpu / theirs.cpu);
        wallShares.push_back(ours.wall / (decode.wall + encode.wall));
        std::printf("%d x %d s, round %d:  converter cpu %.2f s wall %.2f s | lame cpu %.2f s wall %.2f s | "
                    "cpu ratio "
                    "%.3f\n",
                    files, seconds, round + 1, ours.cpu, ours.wall, theirs.cpu, theirs.wall,
                    cpuRatios.back());
        std::printf(
            "%d x %d s, round %d:  decode wall %.2f s (cpu %.2f) + encode wall %.2f s (cpu %.2f) = %.2f s "
            "one after the other; converter wall %.2f s (%.0f %%)\n",
            files, seconds, round + 1, decode.wall, decode.cpu, encode.wall, encode.cpu,
            decode.wall + encode.wall, ours.wall, 100 * wallShares.back());
    }
    std::printf(
        "%d x %d s:  median of %d rounds: cpu ratio %.3f (target at most 1.05); converter wall %.0f %% of "
        "decode + encode one after the other (target below 100 %%)\n",
        files, seconds, rounds, median(cpuRatios), 100 * median(wallShares));

    Times few;
    if (!convert(shortWavs, &few))
        return 5;
    std::vector<QByteArray> shortPcm;
    Times shortDecode, shortEncode;
    QDir().mkpath(dir.filePath("enc-short"));
    if (!decodeOnly(shortWavs, &shortPcm, &shortDecode) ||
        !encodeOnly(shortPcm, dir.filePath("enc-short"), &shortEncode))
        return 6;
    const double plainWall = shortDecode.wall + shortEncode.wall,
                 plainCpu = shortDecode.cpu + shortEncode.cpu;
    std::printf(
        "%d x %d s:  converter wall %.2f s cpu %.2f s; decode + encode wall %.2f s cpu %.2f s; overhead per "
        "file: wall %.1f ms, cpu %.1f ms\n",
        shortFiles, shortSeconds, few.wall, few.cpu, plainWall, plainCpu,
        1000 * (few.wall - plainWall) / shortFiles, 1000 * (few.cpu - plainCpu) / shortFiles);
    return 0;
}
