#include "BehindProgress.h"

#include "platform/threads/HandOff.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

namespace BehindProgress {

void run(QWidget *owner, const QString &label, int total, const Work &work, bool cancellable)
{
    QProgressDialog progress(label, QStringLiteral("Cancel"), 0, total, owner);
    progress.setObjectName(QStringLiteral("FileOperationProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    if (!cancellable)
        progress.setCancelButton(nullptr);
    std::atomic<int> done{0};
    QEventLoop loop;
    std::jthread worker([&](std::stop_token stop) {
        work(stop, [&done](int count) { done = count; });
        QMetaObject::invokeMethod(&loop, platform::handOff([&loop] { loop.quit(); }), Qt::QueuedConnection);
    });
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        progress.setValue(done.load());
        if (progress.wasCanceled())
            worker.request_stop();
    });
    tick.start();
    loop.exec();
    worker.join();
}

} // namespace BehindProgress
