/*
 * Creates the pool once, on first call, from a function-local static whose initializer runs only
 * once even when several threads call at the same moment.
 */
#include "FileJobs.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace platform {

namespace {

constexpr int kFewestWorkers = 4;

void waitForFileJobs()
{
    fileJobs()->waitForDone();
}

} // namespace

QThreadPool *fileJobs()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("FileJobs"));
        // With two processors idealThreadCount gives 2, so the pool still gets four workers.
        made->setMaxThreadCount(std::max(QThread::idealThreadCount(), kFewestWorkers));
        qAddPostRoutine(waitForFileJobs);
        return made;
    }();
    return pool;
}

} // namespace platform
