#pragma once

// Stand-ins for the layers above the media layer while saving, moving and queueing are tested:
// they record what the media layer reports upward, and let a test hold an operation halfway.
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"
#include "media/OperationServices.h"
#include "actions/QueueThread.h"
#include "QueueIdle.h"

#include <QFile>
#include <QString>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class RecordingErrors final : public MediaServices::Errors {
public:
    void report(int stringId, const QString &detail) override
    {
        std::lock_guard lock(m_mutex);
        m_ids.push_back(stringId);
        m_details.push_back(detail);
    }
    void notKept(const QString &sentence) override
    {
        std::lock_guard lock(m_mutex);
        m_unkept.push_back(sentence);
    }
    void notPutBack(const QString &sentence) override { notKept(sentence); }
    // The values files did not keep and the files not put back, as the media layer said them,
    // in order.
    std::vector<QString> unkept() const
    {
        std::lock_guard lock(m_mutex);
        return m_unkept;
    }
    // The details reported, in order (empty where a report had none).
    std::vector<QString> details() const
    {
        std::lock_guard lock(m_mutex);
        return m_details;
    }
    int count(int stringId) const
    {
        std::lock_guard lock(m_mutex);
        return int(std::count(m_ids.begin(), m_ids.end(), stringId));
    }
    std::vector<int> ids() const
    {
        std::lock_guard lock(m_mutex);
        return m_ids;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_ids.clear();
        m_details.clear();
        m_unkept.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_ids;
    std::vector<QString> m_unkept;
    std::vector<QString> m_details;
};

// The panes as far as the media layer sees them: a file list that drops rows on request and an
// editor whose switched-off rows a test chooses.
class FakeViews final : public MediaServices::Views {
public:
    int listCount() const override { return 0; }
    int listIndexOf(const CMediaFile *) const override { return -1; }
    bool listRowHolds(int, const CMediaFile *) const override { return false; }
    int selectionCount() const override { return 0; }
    int selectionOrderOf(const CMediaFile *) const override
    {
        ++m_ordersAsked;
        return 0;
    }
    void refreshListRow(CMediaFile *) override {}
    void refreshEditor(CMediaFile *) override {}
    void detach(CMediaFile *file) override
    {
        std::lock_guard lock(m_mutex);
        m_detached.push_back(file);
        file->RemoveHolder(CMediaFile::HolderList);
    }
    bool isEditorRowDisabled(int row) const override
    {
        std::lock_guard lock(m_mutex);
        return m_disabledRows.count(row) != 0;
    }
    void disableRow(int row)
    {
        std::lock_guard lock(m_mutex);
        m_disabledRows.insert(row);
    }
    int detachedCount() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_detached.size());
    }
    // How often a file's place in the selection was asked: once for each "<selorder>" rendered.
    int ordersAsked() const { return m_ordersAsked; }

private:
    mutable std::atomic<int> m_ordersAsked{0};
    mutable std::mutex m_mutex;
    std::set<int> m_disabledRows;
    std::vector<CMediaFile *> m_detached;
};

// The player: counts the writes it is asked to step aside for (one per file written) and can
// hold a writer inside the write until the test lets it go on.
class GatePlayer final : public OperationServices::Player {
public:
    void suspendForSave(CMediaFile *) override
    {
        std::unique_lock lock(m_mutex);
        ++m_suspends;
        m_entered.notify_all();
        m_open.wait(lock, [this] { return !m_closed; });
    }
    void resumeAfterSave(CMediaFile *) override
    {
        std::lock_guard lock(m_mutex);
        ++m_resumes;
    }
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_closed = false;
        m_open.notify_all();
    }
    // Waits until `count` writes have begun; false after ten seconds.
    bool waitForSuspends(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_entered.wait_for(lock, std::chrono::seconds(10), [&] { return m_suspends >= count; });
    }
    int suspends() const
    {
        std::lock_guard lock(m_mutex);
        return m_suspends;
    }
    int resumes() const
    {
        std::lock_guard lock(m_mutex);
        return m_resumes;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_entered;
    std::condition_variable m_open;
    bool m_closed = false;
    int m_suspends = 0;
    int m_resumes = 0;
};

class RecordingFilter final : public OperationServices::ChangeFilter {
public:
    void suppress(const QString &path, bool on) override
    {
        std::lock_guard lock(m_mutex);
        m_open += on ? 1 : -1;
        if (on)
            m_paths.push_back(path);
    }
    int stillSuppressed() const
    {
        std::lock_guard lock(m_mutex);
        return m_open;
    }
    QStringList paths() const
    {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }

private:
    mutable std::mutex m_mutex;
    int m_open = 0;
    QStringList m_paths;
};

// Registers the stand-ins for one test and takes them away again.
struct Upstairs {
    RecordingErrors errors;
    FakeViews views;
    GatePlayer player;
    RecordingFilter filter;
    Upstairs()
    {
        MediaServices::setErrors(&errors);
        MediaServices::setViews(&views);
        OperationServices::setPlayer(&player);
        OperationServices::setChangeFilter(&filter);
    }
    ~Upstairs()
    {
        MediaServices::setErrors(nullptr);
        MediaServices::setViews(nullptr);
        OperationServices::setPlayer(nullptr);
        OperationServices::setChangeFilter(nullptr);
    }
};

// The views alone for one scope, then back to what was registered before.
struct ViewsStandIn {
    FakeViews views;
    MediaServices::Views *before = MediaServices::views();
    ViewsStandIn() { MediaServices::setViews(&views); }
    ~ViewsStandIn() { MediaServices::setViews(before); }
};

// A queue of the test's own, registered and open for work.
struct RunningQueue {
    CQueueThread queue;
    RunningQueue()
    {
        queue.registerAsActions();
        queue.SetPanesReady();
    }
    bool idle() { return waitForIdleQueue(queue, std::chrono::seconds(60)); }
};

// A registered media file of the path, its tag read.
inline CMediaFile *openRead(const QString &path)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    if (CMediaFile *stale = map.Find(path))
        map.RemoveFile(stale);
    CMediaFile *file = map.GetOrCreate(path);
    file->UpdateFileInfo();
    file->ReadTags(true);
    return file;
}

inline void forget(CMediaFile *file)
{
    CMediaFileMap::instance().RemoveFile(file);
}

// The title as an independent reader (TagLib's own file classes) finds it on disk.
inline QString titleOnDisk(const QString &path)
{
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    if (ref.isNull() || !ref.tag())
        return QStringLiteral("<unreadable>");
    return QString::fromStdWString(ref.tag()->title().toWString());
}
