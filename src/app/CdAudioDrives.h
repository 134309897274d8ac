#pragma once

#include "views/filelist/CdDrives.h"

#include "platform/cdrom/DiscWatcher.h"
#include "platform/process/HookTable.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// The file list's view of the CD drives: the drive registry's optical drives (and any image
// registered there), read through the CD drive layer. Made in main() and registered with the
// file list for the program's run. UI thread, like the file list.
class CdAudioDrives final : public CdAudio::Drives {
public:
    struct Hooks {
        // Get CD Info on a disc the file list lists with untitled tracks (when setting 1008 asks
        // for it); the start-up sends it to the CD-information lookup.
        std::function<void(const QString &root)> infoLookup;

        // Every member once (HookTable): the start-up must fill the required ones.
        static constexpr auto table()
        {
            using namespace HookTable;
            // One entry a line, so that a new member's entry merges as a line of its own.
            // clang-format off
            return list<Hooks>(
                required("infoLookup", &Hooks::infoLookup));
            // clang-format on
        }
    };

    // How drives plugged in while the program runs are noticed: every `period` the watcher
    // asks `nodes` for the optical drives' device files (cheap); when the list changed, `add`
    // registers the drives libcdio finds. The program uses systemDriveSearch().
    struct DriveSearch {
        std::function<QStringList()> nodes;
        std::function<void()> add;
        std::chrono::milliseconds period = cdrom::DiscWatcher::Options{}.period;
    };
    static DriveSearch systemDriveSearch();

    explicit CdAudioDrives(DriveSearch search = systemDriveSearch());

    // What startInfoLookup calls; an empty hook looks nothing up.
    Hooks &hooks() { return m_hooks; }

    bool isCdDrive(const QString &root) const override;
    std::optional<CdAudio::AudioDisc> readAudioDisc(const QString &root) override;
    void startInfoLookup(const QString &root) override;
    void watchForDiscs(std::function<void(const QString &root)> arrived) override;

private:
    // Adds the optical drives of this machine to the registry when the list first asks, so
    // the search for drives stays off the program's start.
    void findDrives() const;

    void findNewDrives();

    Hooks m_hooks;
    DriveSearch m_search;
    QStringList m_nodes; // the watcher's thread
    mutable std::once_flag m_found;
    std::unique_ptr<cdrom::DiscWatcher> m_discWatcher; // last: it stops first
};
