#pragma once

#include <QMetaObject>
#include <QStringList>

#include <functional>

class CMediaFile;
class QObject;
class QString;
class QWidget;

// What the other panes ask of the file list: the tag editor its rows and column commands, the
// folder tree the folders it lists. The list registers itself when it is created; until then the
// questions find no list. UI thread only.
class ListLink {
public:
    virtual ~ListLink() = default;

    // The list's widget, to hand it a key the editor passes on (Up, Down, Page Up, Page Down).
    virtual QWidget *listWidget() = 0;
    // The listed files, in list order.
    virtual int listedCount() const = 0;
    virtual CMediaFile *listedFile(int row) const = 0;
    // Shows or hides the attribute's column.
    virtual void toggleColumn(int attribute) = 0;
    // Selects the files whose attribute holds `value`.
    virtual void selectSameValue(int attribute, const QString &value) = 0;

    // The folders listed, and listing them, for the folder tree.
    virtual void openFolders(const QStringList &folders, bool withSubfolders) = 0;
    // Asks first when files of the folder have unsaved changes; false when the user kept them.
    virtual bool removeFolderFiles(const QString &folder, bool withSubfolders) = 0;
    virtual bool clearList() = 0;
    virtual QStringList listedFolders() const = 0;
    virtual bool isFolderOpened(const QString &folder) const = 0;
    // A folder moved: its files follow to their new paths.
    virtual void folderMoved(const QString &from, const QString &to) = 0;
    // Calls `changed` (in `context`, until it is destroyed) when the listed folders change.
    virtual QMetaObject::Connection whenFoldersChange(QObject *context, std::function<void()> changed) = 0;

    static void setInstance(ListLink *list);
    static ListLink *instance();
};
