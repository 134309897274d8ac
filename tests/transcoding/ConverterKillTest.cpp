/*
 * Tests the cleanup of temporary files left by a conversion that was killed. It checks which names
 * count as the converter's temporary files, and that the next conversion into the folder removes
 * the leftovers and nothing else. A child program converts a folder of generated WAV files and is
 * killed once temporary files appear. The test then plants look-alike names, a link and a file
 * held open, runs a conversion in-process and checks what remains.
 */
#include "EncodeDriver.h"
#include "ProgramRun.h"
#include "TempDir.h"

#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "platform/files/Shell.h"
#include "transcoding/ConversionLog.h"
#include "transcoding/Converter.h"
#include "transcoding/SettingsText.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Transcoding;

namespace {

// Builds a 16-bit PCM WAV: a 44-byte header whose RIFF size is 36 plus the data size, then the
// samples. Stereo at 44100 Hz, for example, gives a byte rate of 176400 and a block align of 4.
QByteArray wavFile(const QByteArray &pcm, int rate, int channels)
{
    const auto le = [](uint32_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
        return out;
    };
    return "RIFF" + le(uint32_t(36 + pcm.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(channels, 2) +
           le(rate, 4) + le(rate * channels * 2, 4) + le(channels * 2, 2) + le(16, 2) + "data" +
           le(uint32_t(pcm.size()), 4) + pcm;
}

QStringList tempFiles(const QString &folder)
{
    QStringList found;
    // Hidden is needed because the temporary names begin with a dot.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (IsConversionTempName(name))
            found << name;
    return found;
}

TEST(ConversionTempNames, OnlyTheConvertersOwnNames)
{
    // Accepted: the dot, the prefix, an optional number such as 1 or 27, and .tmp.
    for (const char *name :
         {".plintor-tmp-convert.tmp", ".plintor-tmp-convert.1.tmp", ".plintor-tmp-convert.27.tmp"})
        EXPECT_TRUE(IsConversionTempName(name)) << name;
    // Rejected: a name without the dot, a non-numeric or empty number, an extra suffix, a trailing
    // newline, another prefix or another ending.
    for (const char *name :
         {"plintor-tmp-convert.tmp", ".plintor-tmp-convert.x.tmp", ".plintor-tmp-convert.tmp.bak",
          ".plintor-tmp-convert.1.tmp\n", ".plintor-tmp-convert..tmp", ".plintor-tmp-abcdefghij",
          "Cnv. a.mp3", ".plintor-tmp-convert.1.mp3"})
        EXPECT_FALSE(IsConversionTempName(name)) << name;
}

// A conversion killed halfway leaves its temporary files; the next conversion into that folder
// removes them, and nothing else: no other name, no link, no file another conversion holds.
TEST(ConverterKilled, NextConversionIntoTheFolderRemovesTheLeftovers)
{
    TempDir dir;
    const QString folder = dir.path("music");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Twenty inputs of 3 s of stereo at 44100 Hz give the child enough work to be killed in the
    // middle.
    for (int i = 0; i < 20; ++i)
        dir.write(QString("music/in%1.wav").arg(i, 2, 10, QChar('0')),
                  wavFile(musicLikePcm(44100, 2, 44100 * 3), 44100, 2));

    ChildProgram child;
    ProgramOptions options;
    // The child's home, config, data and cache folders all point inside the temporary folder.
    for (const char *name : {"PLINTOR_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        options.environment.emplace_back(name, dir.path(QString("home/") + name));
    options.output = ProgramOptions::Output::Forwarded;
    ASSERT_TRUE(child.start(QStringLiteral(CONVERT_CHILD), {folder}, options))
        << qPrintable(child.result().whyNotStarted);
    // Killed while the decoder has begun files ahead of the encoder.
    child.waitFor([&] { return tempFiles(folder).size() >= 2; }, 60000, 5);
    child.kill();
    ASSERT_GE(tempFiles(folder).size(), 1) << "the kill came too late to leave anything";

    // What must stay: look-alike names, a link with our name, and a temporary file that a live
    // conversion holds (made and held the way the converter holds its own).
    const QString keep = dir.write("keep.txt", "the user's");
    const QStringList others = {"plintor-tmp-convert.tmp", ".plintor-tmp-convert.x.tmp",
                                ".plintor-tmp-abcdefghij", ".plintor-tmp-convert.tmp.bak"};
    for (const QString &name : others)
        dir.write("music/" + name, "not ours");
    // A link bearing a temporary name must stay, and so must the file it points to.
    ASSERT_TRUE(QFile::link(keep, folder + "/.plintor-tmp-convert.998.tmp"));
    // Held open the way a live conversion holds its own file, so the cleanup must skip it.
    const int live = platform::createInUseFile(folder + "/.plintor-tmp-convert.999.tmp");
    ASSERT_GE(live, 0);

    const QString next = dir.write("other/next.wav", wavFile(musicLikePcm(44100, 2, 44100), 44100, 2));
    CMediaFile *file = CMediaFileMap::instance().GetOrCreate(next);
    ASSERT_NE(file, nullptr);
    auto request = CConverter::Create(0);
    // Settings given as text: MP3 output named Next inside the music folder, so this run writes
    // into the folder that holds the leftovers.
    SettingsText load(QStringLiteral("enc:mp3\r\nexp:") + folder + QStringLiteral("/Next"), false);
    request->SerializeSettings(&load);
    request->AddFile(file);
    QString why;
    ASSERT_TRUE(request->QueueRequest(&why)) << why.toStdString();
    WaitForConversions();
    CMediaFileMap::instance().RemoveFile(file);
    EXPECT_TRUE(QFile::exists(folder + "/Next.mp3"));

    // Only the link and the held file keep temporary names; the killed run's leftovers are gone.
    EXPECT_EQ(tempFiles(folder).join(' ').toStdString(),
              ".plintor-tmp-convert.998.tmp .plintor-tmp-convert.999.tmp");
    for (const QString &name : others)
        EXPECT_TRUE(QFile::exists(folder + "/" + name)) << name.toStdString();
    EXPECT_EQ(dir.read("keep.txt"), "the user's");
    ::close(live);
    // The inputs of the killed run are still there.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(QFile::exists(folder + QString("/in%1.wav").arg(i, 2, 10, QChar('0'))));
}

} // namespace
