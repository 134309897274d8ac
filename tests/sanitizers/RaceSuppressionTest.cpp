#include "ProgramRun.h"

#include <gtest/gtest.h>

// tsan.supp names hand-offs inside libraries the tool cannot see; these tests keep it from hiding
// races of ours. A child program races as our code could, through Qt's queued calls, a
// destructor that deleteLater() reaches and the info pane's read job: each race must be reported
// under the project's file. A hand-off without a race must not be. The one shape the file cannot
// tell from Qt's own hand-offs, a free inside Qt, is pinned down as such.

namespace {

struct ProbeRun {
    int exitCode = -1;
    QString output;
    bool raceReported() const
    {
        return output.contains(QLatin1String("WARNING: ThreadSanitizer: data race"));
    }
};

enum class Suppressions { Tests, None };

ProbeRun runProbe(const QString &mode, Suppressions suppressions = Suppressions::Tests)
{
    ProgramOptions options;
    // Every report is printed, so that one of the tool's own cannot stand in for the race asked.
    QString tsan = QStringLiteral("halt_on_error=0 exitcode=66");
    if (suppressions == Suppressions::Tests)
        tsan += QLatin1String(" suppressions=" PLINTOR_SOURCE_DIR "/tests/tsan.supp");
    options.environment = {
        {QStringLiteral("TSAN_OPTIONS"), tsan},
        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
    };
    options.output = ProgramOptions::Output::Merged;
    const ProgramResult probe = runProgram(QStringLiteral(PLINTOR_RACE_PROBE), {mode}, options);
    ProbeRun run;
    if (!probe.ended || probe.timedOut) {
        run.output = QStringLiteral("the probe did not finish");
        return run;
    }
    run.exitCode = probe.exitedNormally() ? probe.exitCode : -1;
    // Not printed as it stands: a report in this test's own output would fail it.
    run.output = QString::fromLocal8Bit(probe.out);
    return run;
}

QString summary(const ProbeRun &run)
{
    QString text = run.output;
    text.replace(QLatin1String("WARNING: "), QLatin1String("[child] "));
    return text.left(6000);
}

} // namespace

TEST(RaceSuppressions, OurRacesAreReported)
{
    struct Case {
        const char *mode;
        const char *variable; // the global the report's location names
    };
    const Case cases[] = {
        {"queued-race", "g_queuedAfterPost"},
        {"deletelater-race", "g_destroyedWhileRead"},
        {"readjob-race", "g_readJobStepValue"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const ProbeRun run = runProbe(QLatin1String(c.mode));
        EXPECT_TRUE(run.raceReported()) << qPrintable(summary(run));
        EXPECT_TRUE(run.output.contains(QLatin1String("Location is global '") +
                                        QLatin1String("(anonymous namespace)::") + QLatin1String(c.variable)))
            << qPrintable(summary(run));
        EXPECT_EQ(run.exitCode, 66) << qPrintable(summary(run));
    }
}

TEST(RaceSuppressions, AQueuedCallsOwnHandOffIsNoRace)
{
    // The worker writes before it posts, the call's captures included: Qt's queue orders that,
    // and the file must not need to hide anything of ours for it.
    const ProbeRun run = runProbe(QStringLiteral("queued-handoff"));
    EXPECT_FALSE(run.raceReported()) << qPrintable(summary(run));
    EXPECT_EQ(run.exitCode, 0) << qPrintable(summary(run));
}

TEST(RaceSuppressions, AStringFreedInsideQtIsTheFilesBlindSpot)
{
    // A worker reads a string's text while its owner copies another string over it: a race of
    // ours, which the tool reports without the file, on the free inside Qt's copy...
    const ProbeRun bare = runProbe(QStringLiteral("string-race"), Suppressions::None);
    EXPECT_TRUE(bare.raceReported()) << qPrintable(summary(bare));
    EXPECT_TRUE(
        bare.output.contains(QLatin1String("QString::operator=(QString const&) <null> (libQt6Core.so.6")))
        << qPrintable(summary(bare));
    // ...and cannot see under it: the old text is freed by Qt's own code, as every string, list
    // and byte array Qt releases for a thread it handed them to, and the file has the tool ignore
    // Qt's frees. If this starts being reported, the file has narrowed: move the case above.
    const ProbeRun run = runProbe(QStringLiteral("string-race"));
    EXPECT_FALSE(run.raceReported()) << qPrintable(summary(run));
    EXPECT_EQ(run.exitCode, 0) << qPrintable(summary(run));
}
