#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CMediaFile;

// Runs one step per file on a pooled worker thread and hands the results back to the UI thread
// in batches. The files are pinned for the job's lifetime, so none goes away under it; a newer
// job or the owner's end cancels the older one, whose remaining results are dropped. Start and
// cancel on the UI thread.
class FileReadJob {
public:
    using Step = std::function<void(size_t index, CMediaFile *file)>;
    // Called on the owner's thread after each batch, and once more with `done` at the end.
    using Delivered = std::function<void(size_t from, size_t to, bool done)>;

    explicit FileReadJob(QObject *owner);
    ~FileReadJob();
    FileReadJob(const FileReadJob &) = delete;
    FileReadJob &operator=(const FileReadJob &) = delete;

    using Files = std::shared_ptr<const std::vector<CMediaFile *>>;

    // Cancels any running job and starts one over `files`. The list is shared, not copied:
    // with 100,000 files every copy shows as a pause of the UI thread.
    void start(Files files, Step step, Delivered delivered);
    void start(std::vector<CMediaFile *> files, Step step, Delivered delivered)
    {
        start(std::make_shared<const std::vector<CMediaFile *>>(std::move(files)), std::move(step),
              std::move(delivered));
    }
    void cancel();
    bool isRunning() const { return m_running; }

private:
    struct Shared {
        std::mutex lock;
        QObject *owner = nullptr; // cleared when the owner goes
        std::atomic<bool> cancelled{false};
    };
    QObject *m_owner;
    std::shared_ptr<Shared> m_shared;
    bool m_running = false;
};
