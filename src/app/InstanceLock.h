#pragma once

#include <QString>

// Keeps starts on one settings folder from running side by side, with two locks (flock) on files
// in that folder. The start lock is held from a start's first look for a running program until
// its single-instance channel listens, or the start ends: starts made at the same moment take
// turns, and each one after the first finds the first listening. The run lock is held for the
// program's whole life, up to the end of its settings save: a start that finds no channel while
// the program before it is still closing waits for that end rather than read settings that are
// about to be written. The kernel drops both when the process ends, however it ends; the files
// are closed on exec, so no child program keeps them. Main thread only.
class InstanceLock final {
public:
    // Creates the folder when it is missing. Without a folder, or one that cannot hold the files,
    // nothing is locked and every call below succeeds at once.
    explicit InstanceLock(const QString &folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Waits until no other start is between its first look and its channel.
    void enterStart();
    void leaveStart();
    // Takes the run lock; false when a program on this folder still holds it.
    [[nodiscard]] bool tryRun();
    // Waits for the run lock.
    void waitRun();

private:
    int m_start = -1;
    int m_run = -1;
};
