#pragma once

#include <QList>
#include <QString>

#include <functional>

class CMediaFile;

namespace Playlists {

class GeneratorLog;

// One run of the Advanced Playlists Generator: how files are grouped, where each group's playlist
// goes and how it is written. Kept as parameter text (setting 7001, or a Playlist Generator
// preset's expression). A plain record; one thread at a time.
class GeneratorSettings {
public:
    // Values of the link and location modes, stored as they stand.
    static constexpr int kLinkAbsolute = 1186;
    static constexpr int kLinkRelative = 1187;
    static constexpr int kFixedLocation = 1190;
    static constexpr int kCommonFolder = 1191;

    // store false: fills the fields from `text` (defaults for missing keys); true: rewrites
    // `text` with the fields that differ from their defaults. The default fixed location is the
    // default move-to folder as it is now.
    void Exchange(QString &text, bool store);

    // The built-in generator presets, from index 0: their settings text, name and comment.
    // False past the last one.
    static bool GetBuiltIn(int index, QString &text, QString &name, QString &comment);

    // Results of Generate.
    enum Result { Written = 0, Cancelled = 1, InvalidLocation = 2, NoneWritten = 4 };
    // Bookmarks a written playlist in a Favorites group.
    using Bookmark = std::function<void(const QString &path, const QString &group)>;
    // Writes one playlist per group of `files` (the rows taken, in row order), reporting into
    // `log`. An invalid fixed location returns InvalidLocation before the log is started. Without
    // `bookmark`, playlists are bookmarked in the program's Favorites tree. UI thread.
    int Generate(const QList<CMediaFile *> &files, GeneratorLog &log, const Bookmark &bookmark = {}) const;
    // The fixed location as a folder: "DEF:" stands for the default move-to folder, "\" separates
    // folders. Empty when it is no absolute path.
    QString ResolvedLocation() const;
    // Appends the description shown in a preset's details.
    void Describe(QString &text) const;
    // The playlist's extension with its dot: ".m3u", ".pls", ".wpl" or ".b4s".
    QString Extension() const;

    int m_linkMode = kLinkRelative;
    int m_locationMode = kCommonFolder;
    int m_minimumSize = 3;
    int m_overwrite = 1;
    int m_fileType = 0; // 0 M3U, 1 PLS, 2 WPL, 3 B4S
    int m_selectedOnly = 0;
    QString m_sortKeyword;
    QString m_groupExpression;
    QString m_location;
    QString m_bookmarkGroup; // "\n": no bookmarks
    QString m_renameExpression;

    static const QString kNoBookmark;
};

// The deepest folder the files share (their Location attributes, in list order). A file on
// another file system than the folder found so far leaves it as it is.
QString GetCommonFolder(const QList<CMediaFile *> &files);
// The files in ascending order of the attribute at `row` (text without case, numbers as numbers);
// files that compare equal keep their order.
QList<CMediaFile *> SortFilesBy(const QList<CMediaFile *> &files, int row);
// Shortens a playlist path whose name is too long for the file system by cutting the name before
// its extension; false (and the path unchanged) when even that cannot make it fit.
bool TrimLongPlaylistPath(QString &path);

} // namespace Playlists
