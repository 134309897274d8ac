#include "JobPool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace platform {

namespace {

// Jobs waiting for one file a save holds (seconds, for a large file) leave room for the reads of
// the others, however few processors.
constexpr int kFewestWorkers = 4;

void waitForJobs()
{
    jobPool()->waitForDone();
}

} // namespace

QThreadPool *jobPool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("JobPool"));
        made->setMaxThreadCount(std::max(QThread::idealThreadCount(), kFewestWorkers));
        // The jobs end before the application object goes, as Qt's own pool's do.
        qAddPostRoutine(waitForJobs);
        return made;
    }();
    return pool;
}

} // namespace platform
