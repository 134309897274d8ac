// A child program of the race suppression tests: it races in the way its first argument names, as
// our own code could (a queued call, a destructor reached through deleteLater(), the info pane's
// read job, a string read while its owner replaces it), or hands data over without a race, and
// exits. ThreadSanitizer, run with the project's suppression file, then decides what is reported.
#include "media/MediaFile.h"
#include "platform/threads/HandOff.h"
#include "views/info/FileReadJob.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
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
// starting it. The step waits for the write through a relaxed atomic, which orders nothing for
// the tool, so that the tool meets the race on the step's read: met on the UI thread's write, when
// the step had run first, it went unreported in about one run in a hundred.
int readJobRace(QCoreApplication &app)
{
    std::atomic<bool> written{false};
    std::vector<CMediaFile *> files;
    for (int i = 0; i < 3; ++i) {
        auto *file = new CMediaFile(QStringLiteral("/nowhere/probe%1.mp3").arg(i));
        file->AddHolder(CMediaFile::HolderList);
        files.push_back(file);
    }
    FileReadJob job(&app);
    job.start(
        files,
        [&written](size_t index, CMediaFile *) {
            if (index == 0) {
                while (!written.load(std::memory_order_relaxed))
                    std::this_thread::yield();
                g_sink = g_readJobStepValue;
            }
        },
        [&app](size_t, size_t, bool done) {
            if (done)
                app.quit();
        });
    g_readJobStepValue = 1;
    written.store(true, std::memory_order_relaxed);
    const int code = app.exec();
    job.cancel();
    for (CMediaFile *file : files)
        file->RemoveHolder(CMediaFile::HolderList);
    return code;
}

// Our race on a string's text: a worker reads it while its owner copies another string over it.
// The copy is Qt's own code, and frees the old text there, which the suppression file's rule for
// Qt's library hides from the tool with every other free Qt makes: a race of this shape goes
// unseen under the file. The worker reads first and the owner waits for it through a relaxed
// atomic: the free is the tool's to check, and it reports it in every run without the file.
int stringRace()
{
    QString text = QStringLiteral("plintor-probe-%1").arg(7);
    std::atomic<bool> read{false};
    std::thread worker([&text, &read] {
        int sum = 0;
        for (QChar c : std::as_const(text))
            sum += c.unicode();
        g_sink = sum;
        read.store(true, std::memory_order_relaxed);
    });
    while (!read.load(std::memory_order_relaxed))
        std::this_thread::yield();
    const QString replacement = QStringLiteral("replaced");
    text = replacement;
    worker.join();
    g_sink = int(text.size());
    return 0;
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
    if (std::strcmp(mode, "string-race") == 0)
        return stringRace();
    std::fprintf(stderr, "usage: %s queued-race|queued-handoff|deletelater-race|readjob-race|string-race\n",
                 argv[0]);
    return 2;
}
