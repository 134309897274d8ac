// A child program of the race suppression tests: it races in the way its first argument names, as
// our own code could (a queued call, a destructor reached through deleteLater(), the info pane's
// read job), or hands data over without a race, and exits. ThreadSanitizer, run with the
// project's suppression file, then decides what is reported.
#include "media/MediaFile.h"
#include "platform/HandOff.h"
#include "views/info/FileReadJob.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Each mode's shared value: a report names the one it met.
int g_queuedAfterPost = 0;
int g_queuedBeforePost = 0;
int g_destroyedWhileRead = 0;
int g_readJobStepValue = 0;
// Read by the probes so that the compiler keeps the reads.
volatile int g_sink = 0;

// Our race through a queued call: the worker writes, after posting, what the call's body reads.
// The call may run only once the write is done, and nothing the tool sees orders the two: the
// main thread waits for the worker's word through a relaxed atomic, which orders nothing for it.
// A call that ran first could see the write ordered after it (Qt may drop its last reference to
// the call on the worker's thread, and the hand-off's destruction acquires there), and the race
// would go unseen in some runs.
int queuedCallRace(QCoreApplication &app)
{
    std::atomic<bool> written{false};
    std::thread worker([&app, &written] {
        QMetaObject::invokeMethod(&app, platform::handOff([&app] {
            g_sink = g_queuedAfterPost;
            app.quit();
        }),
                                  Qt::QueuedConnection);
        g_queuedAfterPost = 1;
        written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed))
        std::this_thread::yield();
    const int code = app.exec();
    worker.join();
    return code;
}

// No race: what the call reads, its captures included, was written before the post.
int queuedCallHandOff(QCoreApplication &app)
{
    std::thread worker([&app] {
        g_queuedBeforePost = 1;
        std::vector<int> values(1000, 7);
        QMetaObject::invokeMethod(&app, platform::handOff([&app, values = std::move(values)] {
            g_sink = g_queuedBeforePost + values.back();
            app.quit();
        }),
                                  Qt::QueuedConnection);
    });
    const int code = app.exec();
    worker.join();
    return code;
}

class Destroyed : public QObject {
public:
    ~Destroyed() override { g_destroyedWhileRead = 1; }
};

// Our race in a destructor reached through deleteLater(): a worker still reads what it writes.
int deleteLaterRace(QCoreApplication &app)
{
    auto *object = new Destroyed;
    std::thread worker([] { g_sink = g_destroyedWhileRead; });
    object->deleteLater();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int code = app.exec();
    worker.join();
    return code;
}

// Our race through the info pane's read job: its step reads what the UI thread writes after
// starting it.
int readJobRace(QCoreApplication &app)
{
    std::vector<CMediaFile *> files;
    for (int i = 0; i < 3; ++i) {
        auto *file = new CMediaFile(QStringLiteral("/nowhere/probe%1.mp3").arg(i));
        file->AddHolder(CMediaFile::HolderList);
        files.push_back(file);
    }
    FileReadJob job(&app);
    job.start(
        files, [](size_t, CMediaFile *) { g_sink = g_readJobStepValue; },
        [&app](size_t, size_t, bool done) {
            if (done)
                app.quit();
        });
    g_readJobStepValue = 1;
    const int code = app.exec();
    job.cancel();
    for (CMediaFile *file : files)
        file->RemoveHolder(CMediaFile::HolderList);
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "queued-race") == 0)
        return queuedCallRace(app);
    if (std::strcmp(mode, "queued-handoff") == 0)
        return queuedCallHandOff(app);
    if (std::strcmp(mode, "deletelater-race") == 0)
        return deleteLaterRace(app);
    if (std::strcmp(mode, "readjob-race") == 0)
        return readJobRace(app);
    std::fprintf(stderr, "usage: %s queued-race|queued-handoff|deletelater-race|readjob-race\n", argv[0]);
    return 2;
}
