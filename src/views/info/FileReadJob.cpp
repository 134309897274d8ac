#include "FileReadJob.h"
#include "platform/threads/JobPool.h"

#include "media/MediaFile.h"
#include "platform/threads/HandOff.h"

#include <QMetaObject>
#include <QThreadPool>

namespace {
// Results come back a few hundred files at a time: often enough to show progress, rarely
// enough that the UI thread is not flooded.
constexpr size_t kBatch = 512;
} // namespace

FileReadJob::FileReadJob(QObject *owner)
    : m_owner(owner)
{}

FileReadJob::~FileReadJob()
{
    cancel();
}

void FileReadJob::cancel()
{
    if (m_shared) {
        std::lock_guard lock(m_shared->lock);
        m_shared->cancelled = true;
        m_shared->owner = nullptr;
    }
    m_shared.reset();
    m_running = false;
}

void FileReadJob::start(Files files, Step step, Delivered deliveredFn)
{
    cancel();
    for (CMediaFile *file : *files)
        file->Pin();
    auto shared = std::make_shared<Shared>();
    shared->owner = m_owner;
    m_shared = shared;
    m_running = true;
    const Files pinned = std::move(files);
    // One copy of the owner's callback for every batch (it may hold large captures).
    auto delivered = std::make_shared<const Delivered>(std::move(deliveredFn));
    // Lands on the owner's thread, where it checks that this job is still the current one. The
    // last delivery lets the files go there too, after the owner has seen them; when it cannot be
    // delivered, the worker lets them go.
    auto deliver = [this, shared, delivered, pinned](size_t from, size_t to, bool done) {
        std::lock_guard lock(shared->lock);
        if (!shared->owner)
            return false;
        QMetaObject::invokeMethod(shared->owner,
                                  platform::handOff([this, shared, delivered, pinned, from, to, done] {
                                      if (!shared->cancelled && m_shared == shared) {
                                          if (done)
                                              m_running = false;
                                          (*delivered)(from, to, done);
                                      }
                                      // Letting 100,000 files go touches each of them: a pooled thread does
                                      // it, as the worker does when its results cannot be delivered.
                                      if (done)
                                          platform::jobPool()->start(platform::handOff([pinned] {
                                              for (CMediaFile *file : *pinned)
                                                  file->Unpin();
                                          }));
                                  }),
                                  Qt::QueuedConnection);
        return true;
    };
    platform::jobPool()->start(platform::handOff([pinned, step = std::move(step), shared, deliver] {
        const std::vector<CMediaFile *> &files = *pinned;
        size_t from = 0;
        size_t i = 0;
        for (; i < files.size() && !shared->cancelled; ++i) {
            step(i, files[i]);
            if (i + 1 - from >= kBatch) {
                deliver(from, i + 1, false);
                from = i + 1;
            }
        }
        if (!deliver(from, i, true))
            for (CMediaFile *file : files)
                file->Unpin();
    }));
}
