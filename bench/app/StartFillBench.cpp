// The start as a user meets it: the real plintor binary started on a folder of MP3 copies (100
// files to a sub-folder), timed from exec to the first painted window (with its resident memory
// then) and to the filled list (the moment the window's title shows the folder count), beside a
// bare TagLib loop on four threads over the same files (exec to exit) and a bare Qt window (exec
// to its first paint).
// Three rounds, the programs in turn within each; medians. The files are real copies of a small
// tagged fixture, made once per size in a temporary folder and read once before the rounds, so
// that every run finds them in the page cache.
//
//   bench_startup [files ...]      20,000 and 100,000 by default
//
// Plintor runs with QT_QPA_PLATFORM=offscreen, its settings in a temporary folder, and
// PLINTOR_TRACE set (it then says on standard error when its window first paints and when a
// list is filled), and "with sub-folders" turned on in its settings, as a user who keeps music in
// album folders has it. PLINTOR_BENCH_DIR chooses where the files are made; PLINTOR_BENCH_PROGRAM
// names another plintor binary to time (a copy built before a change, to compare).
#include "ChildProcess.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string plintorBinary()
{
    const QByteArray other = qgetenv("PLINTOR_BENCH_PROGRAM");
    return other.isEmpty() ? std::string(PLINTOR_BINARY) : other.toStdString();
}

bool makeFiles(const QString &root, int count)
{
    const QString source = QStringLiteral(PLINTOR_TEST_DATA "/tagged.mp3");
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("%1/%2").arg(root).arg(i / 100, 4, 10, QLatin1Char('0'));
        if (i % 100 == 0 && !QDir().mkpath(folder))
            return false;
        if (!QFile::copy(source, QStringLiteral("%1/%2.mp3").arg(folder).arg(i % 100, 2, 10, QLatin1Char('0'))))
            return false;
    }
    return true;
}

struct Round {
    double bareLoop = -1;
    double bareWindow = -1;
    double painted = -1;
    double filled = -1;
    double cpu = 0;
    double residentAtPaint = -1; // MB
    double bareResident = -1;
};

double runBareLoop(const QString &root)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    Child child({BARE_LOOP_BINARY, root.toStdString()}, env);
    const double ended = child.finish();
    return ended < 0 || !child.exitedCleanly ? -1 : ended - child.started;
}

double runBareWindow(const QString &home, double *resident)
{
    Child child({BARE_WINDOW_BINARY}, environmentWith(home.toStdString()));
    const double painted = child.waitForLine("plintor: window painted", 60);
    *resident = residentMb(child.pid());
    child.finish();
    return painted < 0 ? -1 : painted - child.started;
}

bool runPlintor(const QString &home, const QString &root, int count, Round &round)
{
    Child child({plintorBinary(), root.toStdString()}, environmentWith(home.toStdString()));
    const double painted = child.waitForLine("plintor: window painted", 60);
    round.residentAtPaint = residentMb(child.pid());
    const double filled =
        child.waitForLine("plintor: list filled, " + std::to_string(count) + " files", 600);
    if (painted < 0 || filled < 0)
        return false;
    round.painted = painted - child.started;
    round.filled = filled - child.started;
    child.terminate();
    child.finish();
    round.cpu = child.cpuSeconds;
    return true;
}

std::vector<double> column(const std::vector<Round> &rounds, double Round::*field)
{
    std::vector<double> values;
    for (const Round &r : rounds)
        values.push_back(r.*field);
    return values;
}

int benchSize(const QString &home, int count)
{
    const QString base = qEnvironmentVariableIsEmpty("PLINTOR_BENCH_DIR") ? QDir::tempPath()
                                                                           : qEnvironmentVariable("PLINTOR_BENCH_DIR");
    QTemporaryDir dir(base + QStringLiteral("/bench_startup-XXXXXX"));
    const QString root = dir.path() + QStringLiteral("/music");
    if (!dir.isValid() || !makeFiles(root, count)) {
        fprintf(stderr, "cannot make the files under %s\n", qPrintable(base));
        return 1;
    }
    ::sync();
    runBareLoop(root); // reads every file once: all rounds find them cached
    std::vector<Round> rounds;
    for (int i = 0; i < 3; ++i) {
        Round r;
        r.bareLoop = runBareLoop(root);
        r.bareWindow = runBareWindow(home, &r.bareResident);
        if (r.bareLoop < 0 || r.bareWindow < 0 || !runPlintor(home, root, count, r)) {
            fprintf(stderr, "a run of round %d failed\n", i + 1);
            return 1;
        }
        printf("  round %d: bare loop %.2f s, bare window %.3f s, plintor painted %.3f s, filled %.2f s (%.2f s of "
               "CPU), resident at first paint %.1f MB\n",
               i + 1, r.bareLoop, r.bareWindow, r.painted, r.filled, r.cpu, r.residentAtPaint);
        fflush(stdout);
        rounds.push_back(r);
    }
    const double loop = median(column(rounds, &Round::bareLoop));
    const double window = median(column(rounds, &Round::bareWindow));
    const double painted = median(column(rounds, &Round::painted));
    const double filled = median(column(rounds, &Round::filled));
    const double resident = median(column(rounds, &Round::residentAtPaint));
    const double bareResident = median(column(rounds, &Round::bareResident));
    printf("%d files in %d folders (medians of 3):\n", count, (count + 99) / 100);
    printf("  bare TagLib loop on 4 threads   %.2f s\n", loop);
    printf("  plintor exec to filled          %.2f s = %.2f x the loop (target: at most 1.3 x)\n", filled,
           filled / loop);
    printf("  bare Qt window exec to paint    %.3f s\n", window);
    printf("  plintor exec to first paint     %.3f s = the bare window + %.3f s (target: at most + 0.1 s)\n",
           painted, painted - window);
    printf("  resident at first paint         %.1f MB (the bare window: %.1f MB)\n", resident, bareResident);
    fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, atoi(argv[i])));
    if (sizes.empty())
        sizes = {20000, 100000};
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    { // the first start writes the settings and installs what a fresh home gets
        Child first({plintorBinary()}, environmentWith(home.path().toStdString()));
        first.waitForLine("plintor: window painted", 60);
        first.terminate();
        first.finish();
    }
    // Folders given on the command line are then listed with their sub-folders.
    qputenv("PLINTOR_HOME", home.path().toLocal8Bit());
    Settings::CVarMap settings;
    if (!Settings::LoadFile(settings, Settings::GetSettingsPath())) {
        fprintf(stderr, "the first start wrote no settings to %s\n", qPrintable(Settings::GetSettingsPath()));
        return 1;
    }
    *settings.GetBoolById(1018) = true;
    if (!Settings::SaveFile(settings)) {
        fprintf(stderr, "cannot write %s\n", qPrintable(Settings::GetSettingsPath()));
        return 1;
    }
    int failed = 0;
    for (int count : sizes)
        failed += benchSize(home.path(), count);
    return failed == 0 ? 0 : 1;
}
