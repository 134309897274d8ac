#include "TempDir.h"
#include "ToolSlowdown.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// The suppression files name leaks of system libraries; these tests keep them from hiding ours.
// A child program leaks through the library as our code could (it must be reported under the
// project's file), and makes the library lose what the file names (it must not be). The one
// shape the file cannot tell from a library's is pinned down as such.

namespace {

enum class Stacks {
    Fast, // frame pointers only, as most suites run
    Full, // fast_unwind_on_malloc=0, as the suites that load GStreamer run
};

enum class Suppressions { Tests, Fuzz, None };

struct ProbeRun {
    int exitCode = -1;
    QString output;
    bool leakReported() const { return output.contains(QLatin1String("ERROR: LeakSanitizer")); }
};

ProbeRun runProbe(const QStringList &arguments, Suppressions suppressions, Stacks stacks)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString asan = QStringLiteral("halt_on_error=1:detect_leaks=1:abort_on_error=0");
    if (stacks == Stacks::Full)
        asan += QLatin1String(":fast_unwind_on_malloc=0:malloc_context_size=10");
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    QString lsan = QStringLiteral("print_suppressions=0");
    if (suppressions == Suppressions::Tests)
        lsan += QLatin1String(":suppressions=" PLINTOR_SOURCE_DIR "/tests/lsan.supp");
    else if (suppressions == Suppressions::Fuzz)
        lsan += QLatin1String(":suppressions=" PLINTOR_SOURCE_DIR "/fuzz/lsan.supp");
    env.insert(QStringLiteral("LSAN_OPTIONS"), lsan);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(PLINTOR_LEAK_PROBE), arguments);
    ProbeRun run;
    // The probe runs under the tool (a full stack taken at every allocation, the leak check and
    // its symbols at the end): on a busy machine a minute is not always enough.
    if (!probe.waitForFinished(60000 * kToolSlowdown)) {
        probe.kill();
        probe.waitForFinished();
        run.output = QStringLiteral("the probe did not finish");
        return run;
    }
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    // Not printed as it stands: a report in this test's own output would fail it.
    run.output = QString::fromLocal8Bit(probe.readAll());
    return run;
}

// What the test shows of a child's report: the lines of each leak's size and first frames.
QString summary(const ProbeRun &run)
{
    QString text = run.output;
    text.replace(QLatin1String("ERROR: "), QLatin1String("[child] "));
    return text.left(4000);
}

// A BIN/CUE image: libcdio reads the BIN of the sheet's own base name.
QString writeCueImage(const TempDir &dir, const QByteArray &sheet)
{
    dir.write(QStringLiteral("probe.bin"), QByteArray(32 * 2352, '\0'));
    return dir.write(QStringLiteral("probe.cue"), sheet);
}

const QByteArray kOneTrack = "FILE \"probe.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";

// Sheets with lines whose copies libcdio loses when it reads them itself, and what the CD tests'
// opener makes of them.
struct LostSheet {
    const char *what;
    QByteArray sheet;
    const char *tracks; // the probe's line on the image's tracks
};
const LostSheet kLostSheets[] = {
    {"a FILE line and no track", "FILE \"other.bin\" BINARY\n", "tracks: 0"},
    {"a FILE line after the last track", kOneTrack + "FILE \"other.bin\" BINARY\n", "tracks: 1"},
    {"two FILE lines before a track", "FILE \"other.bin\" BINARY\n" + kOneTrack, "tracks: 1"},
    {"two CATALOG lines", "CATALOG 0123456789012\nCATALOG 1234567890123\n" + kOneTrack, "tracks: 1"},
    {"a track's two ISRC lines",
     "FILE \"probe.bin\" BINARY\n  TRACK 01 AUDIO\n    ISRC USABC0000001\n    ISRC USABC0000002\n"
     "    INDEX 01 00:00:00\n",
     "tracks: 1"},
    // libcdio refuses these, after it copied the FILE line's name and opened the CD-TEXT file.
    {"a FILE line, then a missing CD-TEXT file, then a track",
     "FILE \"probe.bin\" BINARY\nCDTEXTFILE \"missing.cdt\"\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
     "no image"},
    {"a FILE line, then /dev/null as CD-TEXT file, then a track",
     "FILE \"probe.bin\" BINARY\nCDTEXTFILE \"/dev/null\"\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
     "no image"},
    {"/dev/null as CD-TEXT file", "CDTEXTFILE \"/dev/null\"\n" + kOneTrack, "no image"},
    {"a folder as CD-TEXT file", "CDTEXTFILE \"/\"\n" + kOneTrack, "no image"},
};

} // namespace

TEST(LeakSuppressions, OurLeaksThroughGlibAreReported)
{
    // g_malloc's own frame ends the fast stack of every GLib allocation, ours as well as GLib's;
    // the file may match neither by it, whichever stacks a suite takes.
    for (Stacks stacks : {Stacks::Fast, Stacks::Full}) {
        SCOPED_TRACE(stacks == Stacks::Fast ? "fast stacks" : "full stacks");
        const ProbeRun run = runProbe({QStringLiteral("glib-ours")}, Suppressions::Tests, stacks);
        EXPECT_TRUE(run.leakReported()) << qPrintable(summary(run));
        EXPECT_TRUE(run.output.contains(QLatin1String("Direct leak of 77 byte(s)")))
            << qPrintable(summary(run));
        EXPECT_TRUE(run.output.contains(QLatin1String("Direct leak of 21 byte(s)")))
            << qPrintable(summary(run));
        EXPECT_NE(run.exitCode, 0);
    }
}

TEST(LeakSuppressions, GlibsDroppedQuarkTableIsSuppressedWithFullStacks)
{
    // Without the file the probe does lose GLib's first table, so a clean run below means the
    // file hid it.
    const ProbeRun bare = runProbe({QStringLiteral("glib-quarks")}, Suppressions::None, Stacks::Full);
    EXPECT_TRUE(bare.output.contains(QLatin1String("Direct leak of 16384 byte(s)")))
        << qPrintable(summary(bare));
    const ProbeRun run = runProbe({QStringLiteral("glib-quarks")}, Suppressions::Tests, Stacks::Full);
    EXPECT_FALSE(run.leakReported()) << qPrintable(summary(run));
    EXPECT_EQ(run.exitCode, 0) << qPrintable(summary(run));
}

TEST(LeakSuppressions, OurStrdupStringsAreReported)
{
    // The copies libcdio loses are made by strdup too: neither file may hide the allocator itself.
    for (Suppressions suppressions : {Suppressions::Fuzz, Suppressions::Tests}) {
        for (Stacks stacks : {Stacks::Fast, Stacks::Full}) {
            SCOPED_TRACE(suppressions == Suppressions::Fuzz ? "fuzz file" : "tests file");
            SCOPED_TRACE(stacks == Stacks::Fast ? "fast stacks" : "full stacks");
            const ProbeRun run = runProbe({QStringLiteral("strdup-ours")}, suppressions, stacks);
            EXPECT_TRUE(run.leakReported()) << qPrintable(summary(run));
            EXPECT_TRUE(run.output.contains(QLatin1String("Direct leak of 28 byte(s)")))
                << qPrintable(summary(run));
            EXPECT_NE(run.exitCode, 0);
        }
    }
}

TEST(LeakSuppressions, OurUndestroyedCueImageIsReported)
{
    // Neither file may hide what libcdio allocates for an image of ours.
    TempDir dir;
    const QString cue = writeCueImage(dir, kOneTrack);
    for (Suppressions suppressions : {Suppressions::Fuzz, Suppressions::Tests}) {
        for (Stacks stacks : {Stacks::Fast, Stacks::Full}) {
            SCOPED_TRACE(suppressions == Suppressions::Fuzz ? "fuzz file" : "tests file");
            SCOPED_TRACE(stacks == Stacks::Fast ? "fast stacks" : "full stacks");
            const ProbeRun run = runProbe({QStringLiteral("cdio-ours"), cue}, suppressions, stacks);
            EXPECT_TRUE(run.leakReported()) << qPrintable(summary(run));
            // The image's own block, allocated by cdio_open_cue.
            EXPECT_TRUE(run.output.contains(QLatin1String("leak of 14472 byte(s)")))
                << qPrintable(summary(run));
            EXPECT_NE(run.exitCode, 0);
        }
    }
}

TEST(LeakSuppressions, SheetsLibcdioLosesCopiesOfLoseNothingWhenOpenedAsTheRipperOpensThem)
{
    // No file names libcdio: what it would lose is never handed to it.
    for (const LostSheet &lost : kLostSheets) {
        SCOPED_TRACE(lost.what);
        TempDir dir;
        const QString cue = writeCueImage(dir, lost.sheet);
        // libcdio itself does lose a copy of this sheet: a clean run below means it was kept
        // from losing it.
        const ProbeRun bare =
            runProbe({QStringLiteral("cdio-direct"), cue}, Suppressions::None, Stacks::Fast);
        EXPECT_TRUE(bare.leakReported()) << qPrintable(summary(bare));
        for (Stacks stacks : {Stacks::Fast, Stacks::Full}) {
            SCOPED_TRACE(stacks == Stacks::Fast ? "fast stacks" : "full stacks");
            const ProbeRun run = runProbe({QStringLiteral("cdio-device"), cue}, Suppressions::None, stacks);
            EXPECT_FALSE(run.leakReported()) << qPrintable(summary(run));
            EXPECT_TRUE(run.output.contains(QLatin1String(lost.tracks))) << qPrintable(summary(run));
            EXPECT_EQ(run.exitCode, 0) << qPrintable(summary(run));
        }
    }
}

TEST(LeakSuppressions, OurPacketSideDataIsReported)
{
    // FFmpeg's frames end the fast stack of side data added to a packet, ours as well as
    // GStreamer's libav decoder's: the file may name neither them nor FFmpeg.
    for (Stacks stacks : {Stacks::Fast, Stacks::Full}) {
        SCOPED_TRACE(stacks == Stacks::Fast ? "fast stacks" : "full stacks");
        const ProbeRun run = runProbe({QStringLiteral("side-data-ours")}, Suppressions::Tests, stacks);
        EXPECT_TRUE(run.leakReported()) << qPrintable(summary(run));
        EXPECT_TRUE(run.output.contains(QLatin1String("Direct leak of 24 byte(s)")))
            << qPrintable(summary(run));
        EXPECT_TRUE(run.output.contains(QLatin1String("leak of 74 byte(s)"))) << qPrintable(summary(run));
        EXPECT_NE(run.exitCode, 0);
    }
}

TEST(LeakSuppressions, GstLibavsLostSideDataIsSuppressedWithFullStacks)
{
    // The player's tests unwind fully, and so see the decoder's own frames on the lost side data.
    const QStringList decode = {QStringLiteral("gst-libav"),
                                QStringLiteral(PLINTOR_SOURCE_DIR "/tests/data/tone.mp3")};
    // Without the file the decoder does lose it, so a clean run below means the file hid it.
    const ProbeRun bare = runProbe(decode, Suppressions::None, Stacks::Full);
    EXPECT_TRUE(bare.output.contains(QLatin1String("in av_packet_add_side_data")))
        << qPrintable(summary(bare));
    const ProbeRun run = runProbe(decode, Suppressions::Tests, Stacks::Full);
    EXPECT_TRUE(run.output.contains(QLatin1String("played"))) << qPrintable(summary(run));
    EXPECT_FALSE(run.leakReported()) << qPrintable(summary(run));
    EXPECT_EQ(run.exitCode, 0) << qPrintable(summary(run));
}

TEST(LeakSuppressions, OurModulesStaticConstructorLeakIsReportedOnFastStacks)
{
    // Fast stacks, which every suite but the player's takes, stop in the loader, before the
    // _dl_init the file names for GLib's first quark table: the leak is ours to see.
    const QStringList load = {QStringLiteral("module-ours"), QStringLiteral(PLINTOR_LEAK_PROBE_MODULE)};
    const ProbeRun run = runProbe(load, Suppressions::Tests, Stacks::Fast);
    EXPECT_TRUE(run.leakReported()) << qPrintable(summary(run));
    EXPECT_TRUE(run.output.contains(QLatin1String("Direct leak of 45 byte(s)"))) << qPrintable(summary(run));
    EXPECT_NE(run.exitCode, 0);
    // Unwound fully, every constructor's stack ends in _dl_init, and GLib's table has no other
    // frame a rule could name (its constructor and allocator are unexported; g_malloc serves us
    // too): under full stacks the file hides what a static constructor of a module loses. Only the
    // player's tests unwind fully; the suites that load the browser plug-in (the info pane's, the
    // display's) do not. If this starts being reported, the rule has narrowed.
    const ProbeRun full = runProbe(load, Suppressions::Tests, Stacks::Full);
    EXPECT_FALSE(full.leakReported()) << qPrintable(summary(full));
    EXPECT_EQ(full.exitCode, 0) << qPrintable(summary(full));
}
