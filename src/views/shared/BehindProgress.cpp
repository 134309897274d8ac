/*
 * Runs the work on its own thread while a local event loop keeps the window's events going. A
 * 50-ms timer reads the atomic step count the work reports, and only makes the progress dialog
 * once 500 ms have passed. Pressing Cancel asks the thread to stop through its stop token. When
 * the work returns, it queues a quit to the loop; the caller then joins the thread before
 * returning.
 */
#include "BehindProgress.h"

#include "platform/threads/HandOff.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <optional>
#include <thread>

namespace BehindProgress {

namespace {
// Work done sooner shows no dialog.
constexpr qint64 kShownAfterMs = 500;
} // namespace

void run(QWidget *owner, const QString &label, int total, const Work &work, bool cancellable)
{
    std::atomic<int> done{0};
    QEventLoop loop;
    std::jthread worker([&](std::stop_token stop) {
        work(stop, [&done](int count) { done = count; });
        // A queued call reaches the loop only after exec() has started, so a quick work that ends
        // before exec() still ends the loop.
        QMetaObject::invokeMethod(&loop, platform::handOff([&loop] { loop.quit(); }), Qt::QueuedConnection);
    });
    // Most work is done long before the dialog would show: it is made only when it is to show.
    std::optional<QProgressDialog> progress;
    QElapsedTimer since;
    since.start();
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!progress) {
            if (since.elapsed() < kShownAfterMs)
                return;
            progress.emplace(label, QStringLiteral("Cancel"), 0, total, owner);
            progress->setObjectName(QStringLiteral("FileOperationProgress"));
            progress->setWindowModality(Qt::WindowModal);
            // The half-second wait has already passed by now, so the dialog shows at once.
            progress->setMinimumDuration(0);
            // Without these, a count that reaches total would hide or reset the dialog while the
            // work is still returning.
            progress->setAutoClose(false);
            progress->setAutoReset(false);
            if (!cancellable)
                progress->setCancelButton(nullptr);
        }
        progress->setValue(done.load());
        if (progress->wasCanceled())
            worker.request_stop();
    });
    tick.start();
    loop.exec();
    tick.stop();
    // The thread's lambda refers to done and loop by reference, so it must end before they go.
    worker.join();
}

} // namespace BehindProgress
