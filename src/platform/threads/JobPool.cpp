#include "JobPool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace platform {

namespace {

void waitForJobs()
{
    jobPool()->waitForDone();
}

} // namespace

QThreadPool *jobPool()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        // The jobs end before the application object goes, as Qt's own pool's do.
        qAddPostRoutine(waitForJobs);
        return made;
    }();
    return pool;
}

} // namespace platform
