#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CMediaFile;

namespace Playlists {

class XmlWalker;

// One playlist in memory, of the class that reads and writes its file format. Entries hold
// absolute paths; writers make them relative to the playlist file unless told not to. Readers
// leave out entries that name no file on this system: network streams, and the drive and share
// paths of playlists made on Windows. Files are written as UTF-8 to a temporary file that is
// renamed into place, so a failed write never leaves half a playlist behind.
class CPlayList {
public:
    struct CPlayListItem {
        CPlayListItem() = default;
        CPlayListItem(const QString &title, const QString &path, int32_t length)
            : length(length)
            , path(path)
            , title(title)
        {}
        int32_t length = 0; // milliseconds; 0 when unknown
        QString path;
        QString title;
    };

    virtual ~CPlayList() = default;

    // Clears the playlist, then reads the file. False (with lastError() saying why) when the file
    // cannot be read or is no playlist of this format; then the playlist stays empty.
    virtual bool Load(const QString &path);
    // False, leaving any existing file untouched, when there are no entries or the file cannot be
    // written.
    virtual bool Save(const QString &path);

    void Clear();

    QString m_Name;
    std::vector<CPlayListItem> m_Entries;
    bool m_AbsolutePaths = false;

    const QString &lastError() const { return m_error; }

protected:
    // Writes `text` through a temporary file renamed into place.
    bool writeFile(const QString &path, const QByteArray &bytes);
    // Reads the whole file; false (and the reason set) when it cannot be read or is too large.
    bool readFile(const QString &path, QByteArray &bytes);
    // Reads an XML playlist, handing its elements to `walker` as the stream reader meets them;
    // false (and the reason set) when it cannot, or when it nests too deeply or is otherwise
    // built to exhaust the reader.
    bool readXml(const QString &path, XmlWalker &walker);
    bool fail(const QString &why);
    // The path as it goes into the file: relative unless absolute paths were asked for.
    QString entryPathForFile(const QString &entry, const QString &playlistPath) const;

    QString m_error;
};

class CPlayListM3U final : public CPlayList {
public:
    bool Load(const QString &path) override;
    bool Save(const QString &path) override;
};

class CPlayListPLS final : public CPlayList {
public:
    bool Load(const QString &path) override;
    bool Save(const QString &path) override;
};

class CPlayListWPL final : public CPlayList {
public:
    bool Load(const QString &path) override;
    bool Save(const QString &path) override;
};

class CPlayListB4S final : public CPlayList {
public:
    bool Load(const QString &path) override;
    bool Save(const QString &path) override;
};

// The playlist class named by the path's extension (m3u, pls, wpl, b4s in any case); none for
// any other extension.
std::unique_ptr<CPlayList> CreatePlaylist(const QString &path);
bool IsPlaylistFile(const QString &path);

// The entry as written into a playlist at `playlistPath`: relative with "/" when both lie below
// a common folder other than the root, else absolute. A file next to the playlist is its bare
// name.
QString MakeRelativeEntryPath(const QString &entryPath, const QString &playlistPath);
// An entry as read: absolute ones are kept; relative ones (with "\" or "/") are joined to the
// playlist's folder and cleaned of "." and ".." segments.
QString ResolveEntryPath(const QString &playlistFolder, const QString &entryPath);
// A POSIX absolute path, or a Windows drive ("C:\") or share ("\\server\") path.
bool IsAbsolutePath(const QString &path);
// Escapes the five characters XML reserves, for texts and attribute values.
QString EscapeXml(const QString &text);

// Writes the files, in list order, into the playlist at `path`: titles by
// "{{<artist> - }<title>|<fn>}", lengths in whole seconds. False for an unknown extension, an
// empty list or a failed write (`error` then says why).
bool SaveListAsPlaylist(const QString &path, const QList<CMediaFile *> &files, QString *error = nullptr);
// Reads the playlist at `path` and hands every entry's path, in order, to `addFile`. False, and
// nothing added, for an unknown extension or a file that cannot be read as that format.
bool OpenPlaylistIntoList(const QString &path, const std::function<void(const QString &)> &addFile,
                          QString *error = nullptr);

} // namespace Playlists
