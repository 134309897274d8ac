#pragma once

#include <QString>

#include <functional>

// What the application object and the frame ask of the file list: list a folder, or the start
// location. The file list registers itself when it exists; until then nothing is listed. UI
// thread only.
class FolderBrowser {
public:
    enum class Depth { Folder, WithSubfolders };
    enum class ListMode { Keep, Clear };

    virtual ~FolderBrowser() = default;
    // Lists one folder, never split into several (a folder name may hold "|"). False when the
    // scan was aborted.
    virtual bool browseFolder(const QString &folder, Depth depth, ListMode mode) = 0;
    // Lists a location text: folders separated by "|", as the start-folders setting holds them.
    virtual bool browseLocation(const QString &location, ListMode mode) = 0;
    // While a listing runs, the list takes no other folder: a folder that arrives then waits.
    virtual bool isListing() const { return false; }
    // Runs `then` once the listing that runs now has ended, from the event loop (after the
    // listing's own caller has returned); at once when none runs. Dropped with the list.
    virtual void whenListed(std::function<void()> then) { then(); }

    static void setInstance(FolderBrowser *browser);
    static FolderBrowser *instance();
};
