#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The folders (and CD roots) whose content the file list shows, in the order they were opened,
// each once (exact text). It gives the window its title and the start-folders setting its text.
// A recursive scan of a large library opens thousands of folders, so lookups are hashed.
class OpenedFolders {
public:
    // True when the folder was not listed yet. `withSubfolders`: it was listed by a listing of a
    // folder and its sub-folders, which takes in the folders made inside it later too.
    bool add(const QString &folder, bool withSubfolders = false);
    bool contains(const QString &folder) const { return m_index.contains(folder); }
    bool containsWithSubfolders(const QString &folder) const { return m_withSubfolders.contains(folder); }
    // Removes every entry that is `folder` or, with `withSubfolders`, lies inside it; returns how
    // many went.
    int removeUnder(const QString &folder, bool withSubfolders);
    // Gives `from` and the folders inside it their texts below `to`; returns how many changed.
    int rename(const QString &from, const QString &to);
    void clear();
    const QStringList &list() const { return m_folders; }
    int count() const { return int(m_folders.size()); }

    // The location text: a prefix (the first folder's name with `useFirstName`, else `focus`) and
    // a line feed when there is one, then every folder joined by "|"; empty when none is open.
    QString openedPaths(const QString &focus, bool useFirstName) const;
    // What the title shows after `text`: the one folder, "[N Folders]", or `text` itself when none
    // is open.
    QString titleText(const QString &text) const;
    // The main window's title for a title text: the product name, then " - " and the text.
    static QString windowTitle(const QString &text);

private:
    QStringList m_folders;
    QSet<QString> m_index;
    QSet<QString> m_withSubfolders; // a subset of m_index
};
