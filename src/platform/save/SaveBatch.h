#pragma once

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

// Saves that run together on several threads and flush together. A save that writes a new file
// flushes it before renaming it over the old one, and flushes the folder after; one flush per
// file, each waiting for the disk in turn, made saving a selection many times slower than
// writing it. Inside a batch, every member's new file is written first, then all of them are
// flushed at once, then each member renames its own, then every folder involved is flushed once. A file is still only ever replaced by a
// new file that is whole on the disk: the old one or the new one, never a mix.
//
// Each thread that saves one file of the batch holds a Member for the time of its save. A
// member that ends without writing a new file (a save in place, a failure, nothing to save)
// leaves, so that the others do not wait for it. Thread-safe.
//
// A save reads and parses its file and makes its new tag in memory before its first write,
// where a stop is looked at; with a cover of megabytes that is work for the processor. The
// members of every batch of the process therefore take turns for their work up to the flush,
// at most as many at once as the process has cores: with a member on a thread each, three
// batches of 32 on two cores had every save half-way through its tag for ten seconds and more,
// and a stop had to wait for all of them.
class SaveBatch {
public:
    explicit SaveBatch(int members);
    SaveBatch(const SaveBatch &) = delete;
    SaveBatch &operator=(const SaveBatch &) = delete;

    // Makes the calling thread a member of the batch while it lives, once it has its turn for
    // the work up to the flush (at once when the batch is stopped: it then has none, and its
    // save writes nothing). The turn is given back at the flush or when the member leaves.
    class Member {
    public:
        explicit Member(SaveBatch &batch);
        ~Member(); // leaves whatever the member still takes part in
        Member(const Member &) = delete;
        Member &operator=(const Member &) = delete;
    };

    // The calling thread's batch while its new file has not been flushed yet; null otherwise
    // (not a member, or a second save of the member's, which flushes on its own).
    static SaveBatch *current();
    // Whether the calling thread is a member of a batch that was stopped, at whatever stage.
    static bool memberOfStopped();
    // How many members of all batches may work before their flush at once: the cores the
    // process may run on.
    static int turns();

    // A thread that runs members' saves one after another (a queue's save helper) keeps its turn
    // from one member to the next: it takes a turn before it takes a member's save
    // (takeTurnAhead), a member of its that ends without a flush leaves the turn with the thread,
    // and the thread gives it back once it has no member to go on with (giveCarriedTurnBack).
    // Handing the turn to another thread instead would wake that thread for every save, and on a
    // busy machine the turn would lie unused until the woken thread got a processor.
    // Marks the calling thread as one that keeps its turn between members.
    static void carryTurns();
    // Waits for a turn for the next member the calling thread runs; false, with none, when a
    // batch is stopped meanwhile (the member then asks for its own).
    static bool takeTurnAhead();
    // Whether the calling thread keeps a turn for its next member.
    static bool carriesTurn() { return t_carriedTurn; }
    // Gives back the turn the calling thread keeps, if any.
    static void giveCarriedTurnBack();

    // Waits until every member has either written its new file or left, then flushes this
    // member's new file, while the others flush theirs; 0 or an errno value (ECANCELED, nothing
    // flushed, once the batch is stopped). After it the member must call renamed(), whether or
    // not it renames.
    [[nodiscard]] int flushTogether(int fd);
    // The member has renamed its new file in `folder` (empty when it did not rename): waits
    // until every member that flushed has said so, and each folder has been flushed once.
    void renamed(const QByteArray &folder);
    // Held while a member names and renames its new file.
    std::mutex &namingMutex() { return m_naming; }

    // The program ends: members that have not flushed their new file give it up (their files
    // stay as they were), also those waiting for the others to write; from here on their saves
    // write nothing more. Members past the flush finish. Callable from any thread.
    void stop();
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }

private:
    enum class Stage { Writing, Flushed, Done };
    struct Joined {
        SaveBatch *batch = nullptr;
        Stage stage = Stage::Writing;
        bool hasTurn = false;
    };
    static thread_local Joined t_joined;
    static thread_local bool t_carries;     // carryTurns() was called on this thread
    static thread_local bool t_carriedTurn; // the thread holds a turn no member holds

    void takeTurn();
    // To the others, or kept by a thread that carries turns unless `Keep::Never` (a member about
    // to wait for the others must not keep one).
    enum class Keep { IfCarried, Never };
    static void giveTurnBack(Keep keep = Keep::IfCarried);
    static void releaseTurn();
    bool waitForTurn();
    void leave();
    void allWrittenLocked();
    void flushFoldersLocked();

    std::mutex m_mutex;
    std::mutex m_naming;
    std::condition_variable m_changed;
    int m_writing;      // members that have neither reached the flush nor left
    int m_renaming = 0; // members past the flush that have not said renamed()
    bool m_allWritten = false;
    std::atomic<bool> m_stopped = false;
    std::set<QByteArray> m_folders;
    bool m_foldersFlushed = false;
};
