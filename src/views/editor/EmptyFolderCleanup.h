#pragma once

#include "platform/files/Shell.h"

#include <QString>
#include <QStringList>

#include <functional>

// The clean-up of folders that moves have left empty, without a widget. Folders wait in a
// pending list and are cleaned together; a folder counts as empty when it holds no sub-folder
// but the one just found empty below it and, at most, a few files of listed kinds (pictures,
// playlists, info files a player leaves behind). From each pending folder the clean-up climbs
// while the parent counts as empty too, and moves the highest such folder, with what is in it,
// to the trash. It never touches a boundary folder (the root, a mount's top folder, the home
// folder) nor climbs past one, and it checks a folder at the moment it would trash it, so a
// file added meanwhile keeps it. A folder the trash refuses stays; nothing is ever deleted for
// good. One thread at a time uses an object; takePending() hands the work to another thread.
class EmptyFolderCleanup {
public:
    struct Rules {
        // The most files of the listed kinds an "empty" folder may hold; 0: none at all.
        uint32_t maxFiles = 0;
        // Lower-case extensions without the dot.
        QStringList extensions;
    };
    using Trash = std::function<platform::ShellResult(const QString &path)>;
    using IsBoundary = std::function<bool(const QString &folder)>;

    explicit EmptyFolderCleanup(IsBoundary isBoundary = defaultBoundary, Trash trash = platform::moveToTrash);

    // The extensions of a setting's text: comma-separated, trimmed, empty pieces dropped.
    static QStringList extensionsOf(const QString &setting);
    // "/", the top folder of the mount holding the folder, and the home folder.
    static bool defaultBoundary(const QString &folder);

    // Adds a folder to the pending list unless it is empty text or already waits.
    void add(const QString &folder);
    const QStringList &pending() const { return m_pending; }
    // A clean-up of the pending folders with the same boundaries and trash, to be run elsewhere
    // (on a worker: each look and each move to the trash may wait for a slow disk); this one's
    // list is emptied.
    EmptyFolderCleanup takePending();

    // The folder the clean-up of `folder` would trash; empty when `folder` does not count as empty.
    QString topEmptyFolder(const QString &folder, const Rules &rules) const;

    struct Report {
        QStringList trashed;
        QStringList failures; // why a folder stayed
    };
    // Cleans every pending folder and empties the list.
    Report run(const Rules &rules);

private:
    bool countsAsEmpty(const QString &folder, const QString &emptyChild, const Rules &rules) const;

    IsBoundary m_isBoundary;
    Trash m_trash;
    QStringList m_pending;
};
