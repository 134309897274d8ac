#pragma once

#include <vector>

class CMediaFile;
class CQueueThread;
class FileListModel;
class RemovalQuestions;

// Takes files out of the file list. Pinned files and files being converted are never taken. A
// removal that asks first walks the files, asking at most once about files the action queue is
// still working on and once about files modified and not saved (Auto-Update answers the second
// with Yes); Cancel stops it before any row goes. The files are held (pinned) from the moment
// they are collected, so a modal question that lets other events run cannot leave the removal
// with a stale row or a deleted file: rows are looked up again afterwards, and a file that left
// the list meanwhile is skipped. No widgets; UI thread only.
class FileListRemoval {
public:
    // Closing asks as Yes does, but for a program about to end: any work the queue holds for a
    // file (its saves too) counts as still being processed, and No drops all of it, saves too,
    // while an action already running finishes whole. ForSession closes for a session that
    // ends the program (a logout): it asks nothing, lets the queued work go on, and saves only
    // what Auto-Update saves; other edits stay unsaved, for the close to name.
    enum class Ask { No, Yes, Closing, ForSession };
    enum class Forget { No, Yes };

    FileListRemoval(FileListModel &model, CQueueThread *queue, RemovalQuestions *questions);
    void setQueue(CQueueThread *queue) { m_queue = queue; }
    CQueueThread *queue() const { return m_queue; }

    // Removes the files that are still listed; false when the user cancelled (nothing removed).
    bool remove(const std::vector<CMediaFile *> &files, Ask ask, Forget forget);
    // Removes one file whatever its state, without asking (the file was reloaded or deleted).
    void drop(CMediaFile *file);

    static bool isKeptInList(const CMediaFile *file);

private:
    bool askAbout(const std::vector<CMediaFile *> &files, Ask ask);
    void takeOut(const std::vector<CMediaFile *> &files, Forget forget);

    FileListModel &m_model;
    CQueueThread *m_queue;
    RemovalQuestions *m_questions;
};
