#include "AppPlintor.h"
#include "BrowseCommand.h"
#include "InstanceChannel.h"
#include "InstanceLock.h"
#include "MainFrame.h"
#include "MyMusicFolder.h"
#include "ProgramObjects.h"
#include "ProgramRun.h"
#include "TerminationSignal.h"
#include "actions/QueueThread.h"
#include "platform/browser/PageEngine.h"
#include "platform/files/FileNames.h"
#include "platform/files/Paths.h"
#include "platform/threads/LeftAlone.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The path the program was started with (the folder action passes one): a folder made absolute
// against this process's working folder, or why it names none the program can open (`shown`
// then says it as well as a text can).
struct StartPath {
    QString folder;
    QString shown;
    QString unusable;
};

// Read from the bytes (Qt has taken its own options out): a name that is not valid UTF-8 has no
// text that names it, and Qt's decoding would make it the name of a folder that is not there.
StartPath commandLinePath(int argc, char *argv[])
{
    if (argc < 2)
        return {};
    const QByteArray given(argv[1]);
    if (given.isEmpty())
        return {QString(), QStringLiteral("\"\""), QStringLiteral("the name is empty")};
    QString name;
    if (!platform::decodeFileName(given, name))
        return {QString(), QFileInfo(name).absoluteFilePath(), platform::undecodableNameReason()};
    return {QFileInfo(name).absoluteFilePath(), QString(), QString()};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plintor"));
    QApplication::setOrganizationName(QStringLiteral("Brasswick"));

    // A start while the program runs hands its folder over (or, without one, brings the window
    // to the front) and ends, before it touches the settings the running program owns. Starts
    // made together take turns here, so that each after the first finds the first listening.
    const StartPath startPath = commandLinePath(argc, argv);
    const QString &folder = startPath.folder;
    InstanceLock instanceLock(platform::settingsFolder());
    instanceLock.enterStart();
    const QString command = folder.isEmpty() ? QString() : BrowseCommand::format(folder);
    switch (InstanceChannel::handOver(InstanceChannel::socketPath(), command)) {
    case InstanceChannel::HandOver::Accepted:
        if (!startPath.unusable.isEmpty()) {
            std::fprintf(stderr, "plintor: cannot open %s: %s\n", qPrintable(startPath.shown),
                         qPrintable(startPath.unusable));
            return 1;
        }
        return 0;
    case InstanceChannel::HandOver::Refused:
        if (folder.isEmpty())
            std::fprintf(stderr, "plintor: the running Plintor does not answer\n");
        else
            std::fprintf(stderr, "plintor: the running Plintor cannot open %s\n", qPrintable(folder));
        return 1;
    case InstanceChannel::HandOver::NoInstance:
        break;
    }
    // No channel answers, yet a program on these settings may still be ending (saving them) or
    // be one whose channel could not listen: this start waits for its end.
    if (!instanceLock.tryRun()) {
        std::fprintf(stderr, "plintor: waiting for the Plintor running on %s to end\n",
                     qPrintable(platform::settingsFolder()));
        instanceLock.waitRun();
    }

    // Start-up order: the attribute keywords and the shipped presets, the settings, then their
    // defaults, the program-wide objects and the application object, which makes the frame; then
    // the event loop.
    ProgramRun::registerBuiltIns();
    // Lookup scripts run in the page engine installed beside the program.
    PageEngine::setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/plintor-page-engine"));
    Settings::RootPtr settings = Settings::GetSettings();
    auto run = std::make_unique<ProgramRun>(settings, GetMyMusicFolder());
    CAppPlintor &app = run->app();
    if (!startPath.unusable.isEmpty())
        app.SetUnusableStartPath(startPath.shown, startPath.unusable);

    // The frame's close ends the run, whatever other windows (a balloon, a message) are left.
    QApplication::setQuitOnLastWindowClosed(false);
    // A SIGTERM (a logout) closes the frame for the session: it asks nothing, lets the queued
    // work go on a few seconds from the signal (counted on the watcher's thread, however busy
    // this one is), and names on standard error the files whose edits it did not
    // write; during start-up it waits for the event loop. A second one while that close has not
    // ended ends the program at once: waiting work is dropped, the running actions finish (no
    // file is left half-written), the close names what it did not write, and the settings are
    // saved below.
    CQueueThread &queue = run->objects().queue();
    auto termination = std::make_unique<TerminationSignal>(
        [&queue] { queue.AbandonWaiting(); }, std::chrono::milliseconds(CMainFrame::kSessionWorkMs),
        [&queue] { queue.AbandonWaiting(); });
    QObject::connect(termination.get(), &TerminationSignal::requested, &qtApp, [&app] {
        if (CMainFrame *frame = app.mainFrame())
            frame->closeUnattended(); // writes what a close writes, then the loop ends
        else
            QCoreApplication::quit();
    });
    QObject::connect(termination.get(), &TerminationSignal::insisted, &qtApp,
                     [] { QCoreApplication::exit(0); });
    const bool started = run->open(folder);
    // The channel listens now (or never will): the next start may look for it.
    instanceLock.leaveStart();
    if (started) {
        // From the end of the close on, a second start finds no program to hand its folder to.
        QObject::connect(app.mainFrame(), &CMainFrame::closed, &qtApp, [&app] {
            app.ExitInstance();
            QCoreApplication::quit();
        });
    }
    const int result = started ? qtApp.exec() : 1;

    // Shutdown order: the workers stop first, so nothing changes the settings while they are
    // written; then the settings are saved; then the frame with its panes and the program-wide
    // objects go, in the reverse order of their creation.
    run->close();
    if (!Settings::SaveFile(*settings))
        qWarning("cannot save the settings to %s", qPrintable(Settings::GetSettingsPath()));
    termination.reset(); // a SIGTERM from here on ends the program as by default
    run.reset();
    // A lookup or a scan the window stopped waiting for may still be running, on the objects
    // that live to the end of the process: the process ends without destroying them.
    if (platform::leftAloneRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
