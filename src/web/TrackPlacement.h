#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// The Tag From Web track list without its widgets: which selected file goes beside which track,
// the moves the user makes by dragging files, the tips over cells and the colours of cells. The
// dialog's table model shows what these decide.
namespace TagFromWeb {

// A name made comparable: case, "and", "the", and everything but letters left out. Two names are
// alike when one key contains the other, so an empty name is alike to anything.
QString LooseKey(QString name);
bool LooseKeysEqual(const QString &a, const QString &b);
// The title's words that count (two letters or more), the file name as they are looked for in it,
// and the score: twice the number of those words found in the file name.
QStringList TitleWords(const QString &title);
QString FileNameKey(const QString &fileName);
int WordScore(const QStringList &words, const QString &fileNameKey);
// A track's length in seconds: "m:ss" (two runs of digits) or plain seconds; -1 without a digit.
int TrackLengthSeconds(const QString &length);
// The part of a placement score that compares lengths: up to 10 when they are within ten seconds
// of each other, then one off for every ten seconds; 0 when either is unknown (a file of 0 seconds, a
// track of -1).
int LengthScore(int fileSeconds, int trackSeconds);

// What the placement asks of a selected file.
struct PlacementFile {
    QString fileName; // without extension
    QString title;
    QString artist;
    QString album;
    QString trackNumber;
    int seconds = 0;
    int cdTrack = 0; // audio-CD track number, 0 for other files
};
struct PlacementTrack {
    QString number;
    QString title;
    QString artist;
    QString length;
};

// scores[t][f] for track t and file f. Plain ints: a small signed type wraps for files that are
// far off in length, and a file half an hour off could then win a track.
std::vector<std::vector<int>> PlacementScores(const QList<PlacementTrack> &tracks,
                                              const QString &recordArtist, const QString &recordAlbum,
                                              const QList<PlacementFile> &files);

struct Placement {
    std::vector<int> fileOfTrack; // per track the file index, -1 for none
    std::vector<int> belowMark;   // unplaced files in the order of their rows below the mark
};
// Greedy passes: each unplaced file, in selection order, takes its best track (the first of a
// tie) when it scores 4 or more there and no later file scores strictly more for that track;
// passes repeat while a file gave way. Unplaced files end below the mark, last selected first.
Placement AssignFiles(std::vector<std::vector<int>> scores, int fileCount);

// The rows of the track list: the tracks (the record's first, then those added by hand), the
// mark row, then files set aside. Cells follow the columns; the last column names the file.
class TrackTable {
public:
    static constexpr int kNoFile = -1;
    static QString noMatchText() { return QStringLiteral("   (no match)"); }

    struct Row {
        QStringList cells;
        int file = kNoFile;
    };

    // columnRows: the attribute row each column shows; column 0 is the track number (row 1),
    // column 1 the title (row 2) and the last one the file (row 8).
    // fileValue(file, row): the file's value of an attribute; fileLabel(file): "name.ext".
    TrackTable(QList<uint8_t> columnRows, std::function<QString(int file, int row)> fileValue,
               std::function<QString(int file)> fileLabel);

    // The record's tracks (each a list of cells without the file column), then the placement.
    void Fill(const QList<QStringList> &trackCells, const Placement &placement);

    // Drags the file of row `from` to row `to` (-1 outside the list). True when the row held a
    // file and the drop went elsewhere.
    bool MoveFileRow(int from, int to);

    const QList<Row> &rows() const { return m_rows; }
    int trackCount() const { return m_trackCount; }
    int markRow() const { return m_trackCount; }
    int selected() const { return m_selected; }
    int fileColumn() const { return int(m_columnRows.size()) - 1; }
    uint8_t columnRow(int column) const { return m_columnRows.value(column); }
    // Whether Set Tags and Export Text have anything to work on.
    bool hasTracks() const { return m_trackCount > 0; }

    // Column check boxes: the columns of attributes stored in tags besides "#", the title and
    // the file have one, checked at first.
    bool hasCheck(int column) const;
    bool isChecked(int column) const;
    // -1 for a column without a box, else the new state.
    int toggleCheck(int column);

    QString cellTip(int row, int column) const;

    struct Colours {
        QColor background;
        QColor text;
    };
    // base: the list's own background; buttonFace/buttonShadow: the palette's button colours.
    Colours cellColours(int row, int column, QColor buttonFace, QColor buttonShadow) const;

    void setCell(int row, int column, const QString &text);
    // The track row lets its file go and shows "no match".
    void releaseFile(int row);

private:
    void insertBelowMark(int file);
    Row emptyRow() const;

    QList<uint8_t> m_columnRows;
    std::function<QString(int, int)> m_fileValue;
    std::function<QString(int)> m_fileLabel;
    QList<Row> m_rows;
    QList<bool> m_checked;
    int m_trackCount = 0;
    int m_recordTracks = 0;
    int m_selected = -1;
};

// Column widths of the track list: a column is as wide as its content, at most 150 pixels; the
// last one ("Selected Files") takes the room left right of its left edge (less 4 pixels) when that
// is more than its content needs.
int CappedColumnWidth(int contentWidth);
int LastColumnWidth(int contentWidth, int listWidth, int left);

// Whether an attribute row is one that tags store (not a file property like name or location).
bool IsStoredInTags(int row);

} // namespace TagFromWeb
