// Save All as a user meets it: the real plintor on a display of the bench's own (Xvfb and
// openbox), started on a folder of 20,000 tagged MP3s as a user starts it on a folder, the list
// filled, every file selected (Ctrl+A), an Album typed into the tag editor for the whole
// selection with the keyboard (Tab to the editor, Return, Tab to Album), then Save All
// (Ctrl+Shift+S); timed from that key to the moment every file on disk holds the new album.
//
//   cmake --build build --target bench_save_all &&
//     build/bench/app/bench_save_all [ROUNDS [FILES]] [PLINTOR ...]
//
// ROUNDS 3 and FILES 20,000 by default. The programs are the one built beside the bench and any
// given (plintor binaries of other builds, to compare); each round runs each program in turn.
// Everything is done from outside, as a user and a file manager would see it: keys through the
// X server, the list's fill from the program's trace line on standard error (PLINTOR_TRACE), its
// idleness from its processor time, and the saves from the files: a file is saved once it was
// changed on disk (inode or change time) and its ID3v2 tag's TALB frame reads the new album.
// Nothing of the program's own test seams is used, so a build of any age is timed alike.
//
// The files are copies of one small tagged MP3 (an ID3v2.3 tag, a picture, real MPEG frames),
// made once in a cache folder (PLINTOR_BENCH_DIR, or the temporary folder) and copied into the
// listed folder once per bench. A first run of the first program, not timed, saves an album into
// them all (a first save of such a file rewrites it, and leaves room in its tag); every timed
// run then saves an album as long into the same files, as the same work for every program. After
// each run a sample is read with mutagen (/usr/bin/python3): the album, the title, the audio.
// Nothing is pinned: run it under taskset to keep it to some cores. The load is printed.
//
// Beside the wall time, figures that a loaded machine moves less: of the program's threads during
// Save All, the processor time, the time they were ready but waited for a processor (the load of
// others), the times they went to sleep (a lock, a condition, the event loop: their own waits),
// and the same for the window's thread alone. PLINTOR_BENCH_PROFILE, when set, is a command run
// through the shell from the Save All key to the last file saved and then sent SIGINT (%p the
// program's process id, %r the round, %n the program's number): for instance
// `perf trace -s -p %p -o /tmp/save-%n-%r.txt`.

#include "RealDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 120000;

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QString();
}

QString pinning()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return QStringLiteral("unknown");
    QStringList cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus << QString::number(cpu);
    return QStringLiteral("%1 of %2 processors (%3)")
        .arg(cpus.size())
        .arg(sysconf(_SC_NPROCESSORS_ONLN))
        .arg(cpus.join(u','));
}

// Processor time of a process (user and system), in ms.
double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// What the scheduler counted for one thread, or summed over a process's threads.
struct ThreadTimes {
    double runMs = 0;     // on a processor
    double readyMs = 0;   // ready to run, waiting for a processor
    qint64 sleeps = 0;    // voluntary switches: went to sleep on a wait of its own
    qint64 preempted = 0; // involuntary switches

    ThreadTimes operator-(const ThreadTimes &o) const
    {
        return {runMs - o.runMs, readyMs - o.readyMs, sleeps - o.sleeps, preempted - o.preempted};
    }
    ThreadTimes &operator+=(const ThreadTimes &o)
    {
        runMs += o.runMs;
        readyMs += o.readyMs;
        sleeps += o.sleeps;
        preempted += o.preempted;
        return *this;
    }
};

ThreadTimes threadTimes(qint64 pid, const QString &tid)
{
    ThreadTimes times;
    const QString task = QStringLiteral("/proc/%1/task/%2/").arg(pid).arg(tid);
    QFile schedstat(task + QStringLiteral("schedstat"));
    if (schedstat.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = schedstat.readAll().simplified().split(' ');
        if (fields.size() >= 2) {
            times.runMs = double(fields[0].toLongLong()) / 1e6;
            times.readyMs = double(fields[1].toLongLong()) / 1e6;
        }
    }
    QFile status(task + QStringLiteral("status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                times.sleeps = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                times.preempted = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return times;
}

// Of every thread of the process, keyed by its id (threads that ended in between are not counted).
std::vector<std::pair<QString, ThreadTimes>> processThreadTimes(qint64 pid)
{
    std::vector<std::pair<QString, ThreadTimes>> threads;
    for (const QString &tid :
         QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        threads.emplace_back(tid, threadTimes(pid, tid));
    return threads;
}

bool waitFor(const std::function<bool()> &test, int ms = kWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!test()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

QString decodeText(const QByteArray &body)
{
    if (body.isEmpty())
        return {};
    const char encoding = body[0];
    QByteArray text = body.mid(1);
    QString value;
    if (encoding == 0) {
        value = QString::fromLatin1(text);
    } else if (encoding == 3) {
        value = QString::fromUtf8(text);
    } else {
        bool big = encoding == 2;
        if (encoding == 1 && text.size() >= 2) {
            big = uchar(text[0]) == 0xFE && uchar(text[1]) == 0xFF;
            text = text.mid(2);
        }
        QString decoded;
        for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
            const ushort unit = big ? ushort(uchar(text[i]) << 8 | uchar(text[i + 1]))
                                    : ushort(uchar(text[i + 1]) << 8 | uchar(text[i]));
            decoded.append(QChar(unit));
        }
        value = decoded;
    }
    while (value.endsWith(QChar(0)))
        value.chop(1);
    return value;
}

// The album of the file's ID3v2.3 or 2.4 tag as the bytes on disk hold it; empty without one.
QString albumOnDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(10);
    if (head.size() < 10 || !head.startsWith("ID3") || (head[3] != 3 && head[3] != 4))
        return {};
    const int version = head[3];
    const qint64 size = (qint64(head[6] & 0x7f) << 21) | ((head[7] & 0x7f) << 14) | ((head[8] & 0x7f) << 7) |
                        (head[9] & 0x7f);
    const QByteArray tag = file.read(size);
    qint64 at = 0;
    if (head[5] & 0x40) { // an extended header
        if (tag.size() < 4)
            return {};
        const qint64 extended =
            (qint64(uchar(tag[0])) << 24) | (uchar(tag[1]) << 16) | (uchar(tag[2]) << 8) | uchar(tag[3]);
        at = version == 3 ? 4 + extended : extended;
    }
    while (at + 10 <= tag.size() && tag[at] != 0) {
        const auto byte = [&](qint64 i) { return qint64(uchar(tag[at + i])); };
        const qint64 frameSize = version == 4 ? (byte(4) & 0x7f) << 21 | (byte(5) & 0x7f) << 14 |
                                                    (byte(6) & 0x7f) << 7 | (byte(7) & 0x7f)
                                              : byte(4) << 24 | byte(5) << 16 | byte(6) << 8 | byte(7);
        if (tag.mid(at, 4) == "TALB")
            return decodeText(tag.mid(at + 10, frameSize));
        at += 10 + frameSize;
    }
    return {};
}

struct FileMark {
    QString path;
    ino_t inode = 0;
    timespec changed{};
};

FileMark markOf(const QString &path)
{
    FileMark mark{path};
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        mark.inode = st.st_ino;
        mark.changed = st.st_ctim;
    }
    return mark;
}

bool changedSince(const FileMark &mark)
{
    const FileMark now = markOf(mark.path);
    return now.inode != mark.inode || now.changed.tv_sec != mark.changed.tv_sec ||
           now.changed.tv_nsec != mark.changed.tv_nsec;
}

// The cache of tagged copies, made once per size.
QString cachedFiles(int count)
{
    const QString base = qEnvironmentVariableIsEmpty("PLINTOR_BENCH_DIR")
                             ? QDir::tempPath()
                             : qEnvironmentVariable("PLINTOR_BENCH_DIR");
    const QString cache = QStringLiteral("%1/plintor-bench-save-all-%2").arg(base).arg(count);
    const QString made = cache + QStringLiteral("/.made");
    if (QFile::exists(made))
        return cache;
    QDir(cache).removeRecursively();
    if (!QDir().mkpath(cache))
        return {};
    const QString source = QStringLiteral(PLINTOR_SOURCE_DIR "/tests/data/tagged.mp3");
    for (int i = 0; i < count; ++i)
        if (!QFile::copy(source,
                         QStringLiteral("%1/Track %2.mp3").arg(cache).arg(i + 1, 5, 10, QLatin1Char('0'))))
            return {};
    QFile stamp(made);
    return stamp.open(QIODevice::WriteOnly) ? cache : QString();
}

bool copyFolder(const QString &from, const QString &to, QStringList *paths)
{
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to))
        return false;
    paths->clear();
    for (const QString &name : QDir(from).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name)) {
        const QString path = to + QLatin1Char('/') + name;
        if (!QFile::copy(from + QLatin1Char('/') + name, path))
            return false;
        // Copies keep the source's permissions: the saves need to write.
        QFile::setPermissions(path,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        paths->append(path);
    }
    ::sync(); // the copies' writing is not the saves'
    return true;
}

struct Result {
    double filledMs = -1; // start to the filled list
    double savedMs = -1;  // Save All to the last file holding the album
    double cpuMs = -1;    // the program's processor time meanwhile
    ThreadTimes all;      // of the program's threads during Save All
    ThreadTimes window;   // of the window's thread alone
};

// One run of a program over a fresh copy of the files.
class Run {
public:
    Run(const RealDisplay &display, const QString &program, const QString &music, int count)
        : m_display(display)
        , m_count(count)
    {
        const QString home = m_home.path();
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        environment.insert(QStringLiteral("PLINTOR_HOME"), home + QStringLiteral("/plintor"));
        environment.insert(QStringLiteral("PLINTOR_PLAYER_OUTPUT"), QStringLiteral("fake"));
        environment.insert(QStringLiteral("PLINTOR_TRACE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.remove(QStringLiteral("QT_QPA_GENERIC_PLUGINS"));
        m_program.setProcessEnvironment(environment);
        m_program.setStandardOutputFile(QProcess::nullDevice());
        m_clock.start();
        m_program.start(program, {music});
    }
    ~Run()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.terminate();
            if (!m_program.waitForFinished(30000)) {
                m_program.kill();
                m_program.waitForFinished(kWaitMs);
            }
        }
    }

    // Until the trace says the list holds every file; the time from the start.
    double waitForFilled()
    {
        const QByteArray line = "plintor: list filled, " + QByteArray::number(m_count) + " files";
        QByteArray errors;
        while (m_program.state() != QProcess::NotRunning && m_clock.elapsed() < 10 * kWaitMs) {
            m_program.waitForReadyRead(100);
            errors += m_program.readAllStandardError();
            if (errors.contains(line))
                return double(m_clock.nsecsElapsed()) / 1e6;
            // Only the last line may be incomplete.
            if (const qsizetype end = errors.lastIndexOf('\n'); end > 0)
                errors = errors.mid(end + 1);
        }
        return -1;
    }

    // The main window found by the program's process and made active, so that keys reach it.
    bool activate()
    {
        return waitFor([&] {
            const QStringList ids = m_display
                                        .run(QStringLiteral("xdotool"),
                                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(m_program.processId()),
                                              QStringLiteral("--name"), QStringLiteral("Plintor")})
                                        .split(u'\n', Qt::SkipEmptyParts);
            if (ids.isEmpty())
                return false;
            m_display.xdo({QStringLiteral("windowactivate"), ids.first()});
            QThread::msleep(100);
            return m_display.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() ==
                   ids.first();
        });
    }

    // Until the program has used no more than a little processor time for half a second: what
    // the last keys asked for is done.
    bool waitForIdle()
    {
        double last = processCpuMs(m_program.processId());
        int quiet = 0;
        return waitFor([&] {
                   QThread::msleep(100);
                   const double now = processCpuMs(m_program.processId());
                   quiet = now - last <= 20 ? quiet + 1 : 0;
                   last = now;
                   return quiet >= 5 || m_program.state() == QProcess::NotRunning;
               }) &&
               m_program.state() == QProcess::Running;
    }

    bool keys(const QStringList &names)
    {
        return m_display.xdo(
                   QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
                   names) &&
               waitForIdle();
    }

    // Every file selected, the album typed into the tag editor for all of them (not saved yet).
    bool typeAlbum(const QString &album)
    {
        return keys({QStringLiteral("ctrl+a")}) && keys({QStringLiteral("Tab"), QStringLiteral("Tab")}) &&
               keys({QStringLiteral("Return")}) && keys({QStringLiteral("Tab"), QStringLiteral("Tab")}) &&
               keys({QStringLiteral("ctrl+a")}) && m_display.xdo({QStringLiteral("type"), album}) &&
               keys({QStringLiteral("Return")});
    }

    // Save All, then until every file holds the album: the time, and the processor time spent.
    bool saveAll(const QStringList &paths, const QString &album, const QString &profile, Result *result)
    {
        std::vector<FileMark> pending;
        pending.reserve(size_t(paths.size()));
        for (const QString &path : paths)
            pending.push_back(markOf(path));
        const qint64 pid = m_program.processId();
        QProcess profiler;
        if (!profile.isEmpty()) {
            profiler.setProcessChannelMode(QProcess::ForwardedChannels);
            profiler.start(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"),
                            QStringLiteral("exec ") +
                                QString(profile).replace(QStringLiteral("%p"), QString::number(pid))});
            profiler.waitForStarted();
            QThread::msleep(1000); // the profiler attached
        }
        const auto threadsBefore = processThreadTimes(pid);
        const ThreadTimes windowBefore = threadTimes(pid, QString::number(pid));
        const double cpuBefore = processCpuMs(pid);
        QElapsedTimer clock;
        clock.start();
        if (!m_display.xdo({QStringLiteral("key"), QStringLiteral("ctrl+shift+s")}))
            return false;
        qint64 lastProgress = 0;
        while (!pending.empty()) {
            const size_t before = pending.size();
            std::erase_if(pending, [&](const FileMark &mark) {
                return changedSince(mark) && albumOnDisk(mark.path) == album;
            });
            if (pending.size() != before)
                lastProgress = clock.elapsed();
            else if (clock.elapsed() - lastProgress > kWaitMs || m_program.state() != QProcess::Running)
                break;
            else
                QThread::msleep(10);
        }
        result->savedMs = double(clock.nsecsElapsed()) / 1e6;
        result->cpuMs = processCpuMs(pid) - cpuBefore;
        for (const auto &[tid, now] : processThreadTimes(pid)) {
            const auto before = std::find_if(threadsBefore.begin(), threadsBefore.end(),
                                             [&](const auto &thread) { return thread.first == tid; });
            result->all += before == threadsBefore.end() ? now : now - before->second;
        }
        result->window = threadTimes(pid, QString::number(pid)) - windowBefore;
        if (profiler.state() != QProcess::NotRunning) {
            ::kill(pid_t(profiler.processId()), SIGINT);
            if (!profiler.waitForFinished(kWaitMs))
                profiler.kill();
        }
        if (!pending.empty())
            std::fprintf(stderr, "bench_save_all: %zu files never held the album, e.g. %s (album \"%s\")\n",
                         pending.size(), qPrintable(pending.front().path),
                         qPrintable(albumOnDisk(pending.front().path)));
        return pending.empty();
    }

private:
    const RealDisplay &m_display;
    const int m_count;
    QTemporaryDir m_home;
    QProcess m_program;
    QElapsedTimer m_clock;
};

// A sample of the saved files read by mutagen: the album, the title left as it was, the audio.
bool mutagenAgrees(const QStringList &paths, const QString &album)
{
    QStringList sample;
    for (qsizetype i = 0; i < paths.size(); i += std::max<qsizetype>(1, paths.size() / 25))
        sample << paths[i];
    sample << paths.last();
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("import sys, mutagen.mp3 as m\n"
                                   "bad = 0\n"
                                   "for f in sys.argv[2:]:\n"
                                   "    a = m.MP3(f)\n"
                                   "    if str(a.tags.get('TALB')) != sys.argv[1] or "
                                   "str(a.tags.get('TIT2')) != 'Tagged Title' or a.info.length <= 0:\n"
                                   "        bad += 1; print(f, a.tags.get('TALB'), a.tags.get('TIT2'))\n"
                                   "sys.exit(1 if bad else 0)\n"),
                    album} +
            sample);
    if (!python.waitForFinished(kWaitMs) || python.exitCode() != 0) {
        std::fprintf(stderr, "bench_save_all: mutagen reads otherwise: %s%s\n",
                     python.readAllStandardOutput().constData(), python.readAllStandardError().constData());
        return false;
    }
    return true;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const int rounds = arguments.value(0).toInt() > 0 ? arguments.value(0).toInt() : 3;
    const int count = arguments.value(1).toInt() > 0 ? arguments.value(1).toInt() : 20000;
    QStringList programs{QStringLiteral(PLINTOR_BINARY)};
    const QString profile = qEnvironmentVariable("PLINTOR_BENCH_PROFILE");
    programs += arguments.mid(2);

    const QString cache = cachedFiles(count);
    if (cache.isEmpty()) {
        std::fprintf(stderr, "bench_save_all: cannot make %d files\n", count);
        return 1;
    }
    QTemporaryDir work(QFileInfo(cache).absolutePath() +
                       QStringLiteral("/plintor-bench-save-all-run-XXXXXX"));
    const QString music = work.path() + QStringLiteral("/Music");
    RealDisplay display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "bench_save_all: no display: %s\n", qPrintable(display.error()));
        return 1;
    }
    std::printf("%d MP3 files in one folder; an Album typed for all of them, then Save All\n", count);
    std::printf("load before: %s; the bench and its programs may run on %s\n", qPrintable(loadAverage()),
                qPrintable(pinning()));
    std::fflush(stdout);
    QStringList paths;
    if (!copyFolder(cache, music, &paths)) {
        std::fprintf(stderr, "bench_save_all: cannot copy the files to %s\n", qPrintable(music));
        return 1;
    }
    std::vector<std::vector<Result>> results(size_t(programs.size()));
    // Round 0 is the first program's untimed first save.
    for (int round = 0; round <= rounds; ++round) {
        for (qsizetype p = 0; p < (round == 0 ? 1 : programs.size()); ++p) {
            const QString album = QStringLiteral("Bench Album %1-%2")
                                      .arg(round, 2, 10, QLatin1Char('0'))
                                      .arg(p + 1, 2, 10, QLatin1Char('0'));
            Result result;
            {
                Run run(display, programs[p], music, count);
                result.filledMs = run.waitForFilled();
                if (result.filledMs < 0 || !run.activate() || !run.waitForIdle() || !run.typeAlbum(album)) {
                    std::fprintf(stderr, "bench_save_all: %s did not list the files and take the album\n",
                                 qPrintable(programs[p]));
                    return 1;
                }
                // The edit alone writes nothing: the time is the save's.
                if (albumOnDisk(paths.first()) == album || albumOnDisk(paths.last()) == album) {
                    std::fprintf(stderr, "bench_save_all: %s saved before Save All\n",
                                 qPrintable(programs[p]));
                    return 1;
                }
                const QString profileOfRun = QString(profile)
                                                 .replace(QStringLiteral("%r"), QString::number(round))
                                                 .replace(QStringLiteral("%n"), QString::number(p + 1));
                if (!run.saveAll(paths, album, round == 0 ? QString() : profileOfRun, &result)) {
                    std::fprintf(stderr, "bench_save_all: %s did not save every file\n",
                                 qPrintable(programs[p]));
                    return 1;
                }
            }
            if (!mutagenAgrees(paths, album))
                return 1;
            if (round == 0) {
                std::printf("  first save (not timed)  Save All %.2f s\n", result.savedMs / 1000);
                continue;
            }
            std::printf("  round %d  %-50s listed in %6.2f s, Save All %6.2f s (%.2f s of processor time)\n",
                        round, qPrintable(programs[p]), result.filledMs / 1000, result.savedMs / 1000,
                        result.cpuMs / 1000);
            std::printf(
                "           threads: %.2f processors busy, %.2f s ready for a processor, %lld sleeps, "
                "%lld preempted; the window's: %.2f s run, %.2f s ready, %lld sleeps; load %s\n",
                result.all.runMs / result.savedMs, result.all.readyMs / 1000, qlonglong(result.all.sleeps),
                qlonglong(result.all.preempted), result.window.runMs / 1000, result.window.readyMs / 1000,
                qlonglong(result.window.sleeps), qPrintable(loadAverage()));
            std::fflush(stdout);
            results[size_t(p)].push_back(result);
        }
    }
    std::printf("load after: %s\n", qPrintable(loadAverage()));
    std::vector<double> medians;
    for (const std::vector<Result> &runs : results) {
        std::vector<double> saved;
        for (const Result &r : runs)
            saved.push_back(r.savedMs);
        medians.push_back(median(saved));
    }
    for (qsizetype p = 0; p < programs.size(); ++p) {
        std::vector<double> cpu, busy, sleeps;
        for (const Result &r : results[size_t(p)]) {
            cpu.push_back(r.cpuMs);
            busy.push_back(r.all.runMs / r.savedMs);
            sleeps.push_back(double(r.all.sleeps));
        }
        std::printf("%s\n  Save All, median of %d: %.2f s (%.2f s of processor time, %.2f processors busy, "
                    "%.0f sleeps)",
                    qPrintable(programs[p]), rounds, medians[size_t(p)] / 1000, median(cpu) / 1000,
                    median(busy), median(sleeps));
        if (p > 0)
            std::printf("; the first program's median is %.2f x this one's", medians[0] / medians[size_t(p)]);
        std::printf("\n");
    }
    return 0;
}
