#pragma once

#include <QString>

namespace Playlists {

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

} // namespace Playlists
