// A lookup's first record as a user meets it: the real plintor on a display of the bench's own
// (Xvfb and openbox), two tagged files listed, Ctrl+W pressed through the X server, and the time
// until the Tag From Web dialog shows the record of its opening search, read through the tests'
// probe. The search goes to the built-in database (MusicBrainz) at a service on 127.0.0.1 that
// answers as MusicBrainz does (the tests' fixture answers): a search, then the release, one second
// apart as the program spaces requests to a service.
//
// Each round starts each program in turn and opens the dialog DIALOGS times (Escape closes it
// between): the first dialog of a run apart from the later ones, as the first may find the
// program's page engine not yet started. Printed per program: the median, least and most time
// of each, and the program's processor time (its page engines' included) per dialog; when the
// service received the search and the release, from Ctrl+W (what comes before the search is the
// program's own: the scan of the lookup scripts, the engines, the download library's loading);
// and the longest the window's thread held during the first dialog's search (its own work, not
// a wait for a processor, read through the probe).
//
//   cmake --build build --target bench_first_record plintorhand &&
//     build/bench/web/bench_first_record [ROUNDS [DIALOGS]] [PLINTOR ...]
//
// ROUNDS 5 and DIALOGS 4 by default; the programs are the one built beside the bench and any
// given (plintor binaries of other builds, to compare: each finds its page engine beside it).
// Nothing is pinned: run it under taskset to keep it to some cores.

#include "HttpTestServer.h"
#include "RealDisplay.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kWaitMs = 60000;

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(PLINTOR_SOURCE_DIR "/tests/data/web/services/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TestRoute json(const QByteArray &body)
{
    TestRoute route;
    route.body = body;
    route.contentType = "application/json";
    return route;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2) : QString();
}

// Processor time of a process and of its children it has waited for (its page engines), in ms.
double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15)
        return -1;
    // utime, stime, cutime, cstime
    const qint64 ticks = fields[11].toLongLong() + fields[12].toLongLong() + fields[13].toLongLong() +
                         fields[14].toLongLong();
    return double(ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

bool waitFor(const std::function<bool()> &test, int ms = kWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!test()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// One plintor run on the bench's display, its settings and files in a folder of its own.
class Run {
public:
    Run(const RealDisplay &display, const QString &program, const QString &serviceUrl)
        : m_display(display)
    {
        const QString settings = m_home.path() + QStringLiteral("/plintor/Brasswick/Plintor/2/");
        const QString music = m_home.path() + QStringLiteral("/Music");
        QDir().mkpath(settings);
        QDir().mkpath(music);
        QDir().mkpath(probe());
        QDir().mkpath(m_home.path() + QStringLiteral("/run"));
        QFile::setPermissions(m_home.path() + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char *name : {"/Track 01.mp3", "/Track 02.mp3"})
            QFile::copy(QStringLiteral(PLINTOR_SOURCE_DIR "/tests/data/tagged.mp3"), music + QLatin1String(name));
        // A user who has run the program before, who lets lookups reach this computer (where the
        // service is), with the built-in database preferred and searched as the dialog opens.
        Settings::CVarMap root;
        *root.GetById<uint64_t>(70001) = uint64_t(QDateTime::currentSecsSinceEpoch());
        *root.GetBoolById(70013) = true;
        *root.GetStringById(70010) = serviceUrl;
        *root.GetStringById(40008) = QStringLiteral("MusicBrainz");
        *root.GetBoolById(40004) = true;
        m_ready = Settings::SaveFile(root, settings + QStringLiteral("Settings.dat"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = m_home.path();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        environment.insert(QStringLiteral("PLINTOR_HOME"), home + QStringLiteral("/plintor"));
        environment.insert(QStringLiteral("PLINTOR_PLAYER_OUTPUT"), QStringLiteral("fake"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(PLINTOR_HAND_PLUGINS));
        environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("plintorprobe:") + probe());
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.setStandardOutputFile(QProcess::nullDevice());
        m_program.start(program, {music});
        m_ready = m_ready && m_program.waitForStarted(kWaitMs) &&
                  waitFor([&] { return QFile::exists(probe() + QStringLiteral("/ready")); }) && activate() &&
                  waitFor([&] { return ask(QStringLiteral("list")).value(QStringLiteral("rows")).toInt() == 2; });
    }
    ~Run()
    {
        m_program.kill();
        m_program.waitForFinished(kWaitMs);
    }
    bool ready() const { return m_ready; }

    // Ctrl+W, then the time until the dialog shows the record (ms), and the processor time the
    // program spent meanwhile; -1 when it never showed. Escape closes the dialog after.
    bool openDialog(double *shownMs, double *cpuMs, std::chrono::steady_clock::time_point *pressed,
                    double *heldMs)
    {
        const double cpuBefore = processCpuMs(m_program.processId());
        ask(QStringLiteral("held")); // the count of the window's longest hold starts here
        QElapsedTimer clock;
        clock.start();
        *pressed = std::chrono::steady_clock::now();
        if (!m_display.xdo({QStringLiteral("key"), QStringLiteral("ctrl+w")}))
            return false;
        const bool shown = waitFor([&] {
            return ask(QStringLiteral("widget c1004"))
                .value(QStringLiteral("text"))
                .toString()
                .contains(QLatin1String("Quiet Lanterns"));
        });
        *shownMs = double(clock.nsecsElapsed()) / 1e6;
        // The longest the window's thread went without answering (its own work, not a wait for a
        // processor) from Ctrl+W to the record.
        *heldMs = ask(QStringLiteral("held")).value(QStringLiteral("longestSelfMs")).toDouble();
        if (!shown)
            std::fprintf(stderr, "bench_first_record: no record; the windows: %s\n",
                         QJsonDocument(windows()).toJson(QJsonDocument::Compact).constData());
        // The engines a dialog ends are waited for: their time is the program's by its close.
        // Escape again now and then: one pressed before the dialog took the focus is lost.
        bool closed = false;
        for (int press = 0; press < 10 && !closed; ++press) {
            m_display.xdo({QStringLiteral("key"), QStringLiteral("Escape")});
            closed = waitFor([&] { return !dialogShown(); }, kWaitMs / 10);
        }
        *cpuMs = processCpuMs(m_program.processId()) - cpuBefore;
        return shown && closed;
    }

private:
    QString probe() const { return m_home.path() + QStringLiteral("/probe"); }

    QJsonObject ask(const QString &question)
    {
        const QString answerPath = probe() + QStringLiteral("/answer");
        QFile::remove(answerPath);
        QSaveFile file(probe() + QStringLiteral("/ask"));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(question.toUtf8());
        file.commit();
        if (!waitFor([&] { return QFile::exists(answerPath); }))
            return {};
        QFile answer(answerPath);
        answer.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(answer.readAll()).object();
    }

    QJsonArray windows() { return ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray(); }

    bool dialogShown()
    {
        for (const QJsonValue window : windows())
            if (!window.toObject().value(QStringLiteral("main")).toBool() &&
                window.toObject().value(QStringLiteral("title")).toString() == QLatin1String("Tag From Web"))
                return true;
        return false;
    }

    // The main window made active, so that its shortcuts take the keys.
    bool activate()
    {
        QString id;
        if (!waitFor([&] {
                for (const QJsonValue window : windows())
                    if (window.toObject().value(QStringLiteral("main")).toBool())
                        id = window.toObject().value(QStringLiteral("id")).toString();
                return !id.isEmpty();
            }))
            return false;
        return waitFor([&] {
            m_display.xdo({QStringLiteral("windowactivate"), id});
            for (const QJsonValue window : windows())
                if (window.toObject().value(QStringLiteral("main")).toBool() &&
                    window.toObject().value(QStringLiteral("active")).toBool())
                    return true;
            return false;
        });
    }

    const RealDisplay &m_display;
    QTemporaryDir m_home;
    QProcess m_program;
    bool m_ready = false;
};

struct Figures {
    std::vector<double> first; // the first dialog of a run
    std::vector<double> later;
    std::vector<double> cpu;
    // When the service received the search and the release, from Ctrl+W: the first dialog's
    // (what comes before the search is the program's own: the scan and the engines' starts).
    std::vector<double> firstSearch;
    std::vector<double> firstRelease;
    std::vector<double> laterSearch;
    std::vector<double> firstHeld; // the window's longest hold during the first dialog's search
};

// When the first request to `path` since `from` arrived, in ms from `from`; -1 when none did.
double arrivedMs(const HttpTestServer &server, const QByteArray &path, std::chrono::steady_clock::time_point from)
{
    for (const LoggedRequest &request : server.requests())
        if (request.path == path && request.arrived >= from)
            return double(std::chrono::duration_cast<std::chrono::microseconds>(request.arrived - from).count()) /
                   1000.0;
    return -1;
}

void print(const char *what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("  %-30s none\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("  %-30s median %7.1f ms  (least %7.1f, most %7.1f, %zu)\n", what, values[values.size() / 2],
                values.front(), values.back(), values.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const int rounds = arguments.value(0).toInt() > 0 ? arguments.value(0).toInt() : 5;
    const int dialogs = arguments.value(1).toInt() > 0 ? arguments.value(1).toInt() : 4;
    QStringList programs{QStringLiteral(PLINTOR_BINARY)};
    programs += arguments.mid(2);

    HttpTestServer server;
    if (!server.startError().isEmpty()) {
        std::fprintf(stderr, "bench_first_record: %s\n", qPrintable(server.startError()));
        return 1;
    }
    server.setRoute("/ws/2/release", json(fixture("mb-release-search.json")));
    server.setRoute("/ws/2/release/5e0c9a41-7d2b-4c1e-9f3a-6b8d2e4a1c01", json(fixture("mb-release-1.json")));
    RealDisplay display;
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "bench_first_record: no display: %s\n", qPrintable(display.error()));
        return 1;
    }
    std::printf("load before: %s\n", qPrintable(loadAverage()));
    std::vector<Figures> figures(size_t(programs.size()));
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype p = 0; p < programs.size(); ++p) {
            Run run(display, programs[p], server.url(QStringLiteral("/ws/2")));
            if (!run.ready()) {
                std::fprintf(stderr, "bench_first_record: %s did not start\n", qPrintable(programs[p]));
                return 1;
            }
            for (int dialog = 0; dialog < dialogs; ++dialog) {
                // As a user's hand does: the program's spacing of requests to one service
                // (a second) has passed since the last dialog's.
                QThread::msleep(1500);
                double shown = 0;
                double cpu = 0;
                std::chrono::steady_clock::time_point pressed;
                server.clearLog();
                double held = 0;
                if (!run.openDialog(&shown, &cpu, &pressed, &held)) {
                    std::fprintf(stderr, "bench_first_record: %s showed no record (round %d, dialog %d)\n",
                                 qPrintable(programs[p]), round, dialog);
                    return 1;
                }
                Figures &of = figures[size_t(p)];
                (dialog == 0 ? of.first : of.later).push_back(shown);
                const double search = arrivedMs(server, "/ws/2/release", pressed);
                if (dialog == 0) {
                    of.firstHeld.push_back(held);
                    of.firstSearch.push_back(search);
                    of.firstRelease.push_back(
                        arrivedMs(server, "/ws/2/release/5e0c9a41-7d2b-4c1e-9f3a-6b8d2e4a1c01", pressed));
                } else {
                    of.laterSearch.push_back(search);
                }
                figures[size_t(p)].cpu.push_back(cpu);
            }
        }
    }
    std::printf("load after: %s\n", qPrintable(loadAverage()));
    for (qsizetype p = 0; p < programs.size(); ++p) {
        std::printf("%s\n", qPrintable(programs[p]));
        print("first dialog of a run", figures[size_t(p)].first);
        print("later dialogs", figures[size_t(p)].later);
        print("first dialog: search came", figures[size_t(p)].firstSearch);
        print("first dialog: release came", figures[size_t(p)].firstRelease);
        print("later dialogs: search came", figures[size_t(p)].laterSearch);
        print("first dialog: window held", figures[size_t(p)].firstHeld);
        print("processor time per dialog", figures[size_t(p)].cpu);
    }
    return 0;
}
