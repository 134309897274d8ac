/*
 * Matches the tracks of a web record to the user's selected files and keeps the track list that
 * shows the match. Names become loose keys, and PlacementScores adds points per track and file for
 * file-name words, title, number, CD track, artist, album and length; AssignFiles turns that
 * matrix greedily into a Placement. TrackTable::Fill lays out track rows, the empty mark row at
 * index m_trackCount, then unplaced files, and MoveFileRow, releaseFile and setCell edit those
 * rows while keeping the mark there. cellTip and cellColours compare cells with the file's current
 * values through the fileValue callback.
 */
#include "web/TrackPlacement.h"

#include "fields/Fields.h"
#include "fields/TextUtils.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace TagFromWeb {

namespace {

// Lower case with every character that is not a letter made a blank.
QString lettersOnly(QString text)
{
    // The length stays the same and each non-letter becomes a blank, so word boundaries survive:
    // "Don't Stop!" gives "don t stop ".
    text = text.toLower();
    for (QChar &c : text) {
        if (!c.isLetter())
            c = QLatin1Char(' ');
    }
    return text;
}

QString withoutBlanks(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

int firstNumber(const QString &text, int fallback)
{
    // Starts at the fallback and is handed to Misc::ExtractNumber to overwrite; whatever it leaves
    // is returned.
    int number = fallback;
    Misc::ExtractNumber(text, number);
    return number;
}

QColor blendWithBlack(const QColor &colour)
{
    // Each channel is scaled to 95% with integer division: 255 gives 242, 0xEE (238) gives 226.
    return QColor(colour.red() * 95 / 100, colour.green() * 95 / 100, colour.blue() * 95 / 100);
}

} // namespace

bool IsStoredInTags(int row)
{
    // Guards the g_Fields index; row 0 is never a tag row.
    if (row <= 0 || row >= kFieldCount)
        return false;
    const FieldDef &def = g_Fields[row];
    // A row counts when any one tag format has a key for it.
    return def.Id3Frame || def.VorbisKey || def.ApeKey || def.Mp4Item || def.WmAttribute;
}

QString LooseKey(QString name)
{
    // Removed as substrings before non-letters go, inside words too: "The Cure" gives "cure",
    // "Sandman" gives "sman".
    name = name.toLower();
    name.remove(QStringLiteral("and"));
    name.remove(QStringLiteral("the"));
    return withoutBlanks(lettersOnly(name));
}

bool LooseKeysEqual(const QString &a, const QString &b)
{
    // The longer key must contain the shorter; keys of equal length must be equal, and an empty
    // key is contained in any.
    return a.size() > b.size() ? a.contains(b) : b.contains(a);
}

QStringList TitleWords(const QString &title)
{
    // "A Day in the Life" gives day, in, the, life: "a" is too short, and "the" stays since these
    // are not loose keys.
    QStringList words = lettersOnly(title).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words.removeIf([](const QString &word) { return word.size() < 2; });
    return words;
}

QString FileNameKey(const QString &fileName)
{
    return withoutBlanks(lettersOnly(fileName));
}

int WordScore(const QStringList &words, const QString &fileNameKey)
{
    int score = 0;
    for (const QString &word : words) {
        // A plain substring test: "adayinthelife" holds all four words above, scoring 8, and "in"
        // would also be found inside "inside".
        if (fileNameKey.contains(word))
            score += 2;
    }
    return score;
}

int TrackLengthSeconds(const QString &length)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QRegularExpressionMatchIterator it = digits.globalMatch(length);
    if (!it.hasNext())
        return -1;
    // Each run is cut to six digits so toInt stays inside int; "3:45" gives 225, "245" gives 245,
    // and "1:02:03" reads only its first two runs, giving 62.
    const int a = it.next().captured().left(6).toInt();
    if (!it.hasNext())
        return a;
    return a * 60 + it.next().captured().left(6).toInt();
}

int LengthScore(int fileSeconds, int trackSeconds)
{
    // A file of 0 seconds or a track of -1 has no known length.
    if (fileSeconds == 0 || trackSeconds < 0)
        return 0;
    const int d = std::abs(fileSeconds - trackSeconds);
    // Three seconds apart gives 7, ten gives -1, 95 gives -9.
    return d < 10 ? 10 - d : -(d / 10);
}

std::vector<std::vector<int>> PlacementScores(const QList<PlacementTrack> &tracks,
                                              const QString &recordArtist, const QString &recordAlbum,
                                              const QList<PlacementFile> &files)
{
    // Every name is made comparable once, not once per pair.
    struct FileKeys {
        QString name, title, artist, album;
        int number;
    };
    std::vector<FileKeys> fileKeys;
    fileKeys.reserve(size_t(files.size()));
    const QString artistKey = LooseKey(recordArtist), albumKey = LooseKey(recordAlbum);
    for (const PlacementFile &file : files)
        fileKeys.push_back({FileNameKey(file.fileName), LooseKey(file.title), LooseKey(file.artist),
                            LooseKey(file.album), firstNumber(file.trackNumber, 0)});
    std::vector<std::vector<int>> scores(size_t(tracks.size()), std::vector<int>(size_t(files.size()), 0));
    for (int t = 0; t < tracks.size(); ++t) {
        const PlacementTrack &track = tracks[t];
        // Without a number in its text the track uses the fallback, its position counted from 1.
        const int trackNumber = firstNumber(track.number, t + 1);
        const QStringList words = TitleWords(track.title);
        const QString titleKey = LooseKey(track.title), trackArtistKey = LooseKey(track.artist);
        const int trackSeconds = TrackLengthSeconds(track.length);
        for (int f = 0; f < files.size(); ++f) {
            const PlacementFile &file = files[f];
            const FileKeys &keys = fileKeys[size_t(f)];
            // Weights: two per title word in the file name, 6 for title, 6 for number, 10 for CD
            // track, 4 for the track's own artist, 1 each for record artist and album, plus the
            // length part.
            int score = WordScore(words, keys.name);
            // A file with a title that is not alike loses 2 instead.
            if (LooseKeysEqual(keys.title, titleKey))
                score += 6;
            else if (!file.title.isEmpty())
                score -= 2;
            if (keys.number == trackNumber)
                score += 6;
            if (file.cdTrack > 0 && file.cdTrack == t + 1)
                score += 10;
            if (LooseKeysEqual(keys.artist, artistKey))
                score += 1;
            // Only tracks that name their own artist can give these 4.
            if (!track.artist.isEmpty() && LooseKeysEqual(keys.artist, trackArtistKey))
                score += 4;
            if (LooseKeysEqual(keys.album, albumKey))
                score += 1;
            score += LengthScore(file.seconds, trackSeconds);
            scores[size_t(t)][size_t(f)] = score;
        }
    }
    return scores;
}

Placement AssignFiles(std::vector<std::vector<int>> scores, int fileCount)
{
    const size_t tracks = scores.size();
    // A negative count is taken as no files.
    const auto files = size_t(std::max(fileCount, 0));
    Placement out;
    out.fileOfTrack.assign(tracks, -1);
    std::vector<bool> placed(files, false);
    // Runs no pass when there are no tracks, as scores[best] would then index an empty matrix.
    for (bool deferred = tracks > 0; deferred;) {
        deferred = false;
        for (size_t f = 0; f < files; ++f) {
            if (placed[f])
                continue;
            // The strict comparison keeps the lowest track index on a tie.
            size_t best = 0;
            for (size_t t = 1; t < tracks; ++t) {
                if (scores[t][f] > scores[best][f])
                    best = t;
            }
            const int score = scores[best][f];
            if (score < 4)
                continue;
            bool outscored = false;
            // Placed files' columns hold -1 for every track, so only a later unplaced file can
            // outscore this one.
            for (size_t g = f + 1; g < files && !outscored; ++g)
                outscored = scores[best][g] > score;
            if (outscored) {
                // The later file may still take the track when this pass reaches it; the pass then
                // repeats for this file.
                deferred = true;
                continue;
            }
            out.fileOfTrack[best] = int(f);
            placed[f] = true;
            // Clearing the track's row and the file's column to -1 keeps both below the threshold
            // of 4 in every later pass.
            for (size_t g = 0; g < files; ++g)
                scores[best][g] = -1;
            for (size_t t = 0; t < tracks; ++t)
                scores[t][f] = -1;
        }
    }
    // Each is inserted right below the mark, so the last selected ends up first.
    for (size_t f = files; f-- > 0;) {
        if (!placed[f])
            out.belowMark.push_back(int(f));
    }
    return out;
}

// m_checked gets one entry per column, true exactly where the column has a box.
TrackTable::TrackTable(QList<uint8_t> columnRows, std::function<QString(int, int)> fileValue,
                       std::function<QString(int)> fileLabel)
    : m_columnRows(std::move(columnRows))
    , m_fileValue(std::move(fileValue))
    , m_fileLabel(std::move(fileLabel))
{
    for (int c = 0; c < m_columnRows.size(); ++c)
        m_checked << hasCheck(c);
}

TrackTable::Row TrackTable::emptyRow() const
{
    Row row;
    for (int c = 0; c < m_columnRows.size(); ++c)
        row.cells << QString();
    return row;
}

void TrackTable::Fill(const QList<QStringList> &trackCells, const Placement &placement)
{
    m_rows.clear();
    m_selected = -1;
    // m_recordTracks stays fixed until the next fill; m_trackCount also counts tracks added by
    // hand and is the mark's index.
    m_trackCount = m_recordTracks = int(trackCells.size());
    for (int t = 0; t < trackCells.size(); ++t) {
        Row row = emptyRow();
        // Cells past the file column are ignored; a shorter list leaves the rest blank.
        for (int c = 0; c < fileColumn() && c < trackCells[t].size(); ++c)
            row.cells[c] = trackCells[t][c];
        // A placement shorter than the track list leaves the remaining tracks without a file.
        const int file =
            size_t(t) < placement.fileOfTrack.size() ? placement.fileOfTrack[size_t(t)] : kNoFile;
        row.file = file;
        row.cells[fileColumn()] = file == kNoFile ? noMatchText() : m_fileLabel(file);
        m_rows << row;
    }
    m_rows << emptyRow(); // the mark
    for (const int file : placement.belowMark) {
        Row row = emptyRow();
        row.file = file;
        row.cells[fileColumn()] = m_fileLabel(file);
        m_rows << row;
    }
}

void TrackTable::insertBelowMark(int file)
{
    Row row = emptyRow();
    row.file = file;
    row.cells[fileColumn()] = m_fileLabel(file);
    // Put directly under the mark and selected, so the newest set-aside file is first, matching
    // Fill's belowMark order.
    m_rows.insert(markRow() + 1, row);
    m_selected = markRow() + 1;
}

bool TrackTable::MoveFileRow(int from, int to)
{
    // Rejects rows outside the list, the mark and any row without a file, such as a track showing
    // no match.
    if (from < 0 || from >= m_rows.size() || m_rows[from].file == kNoFile || from == markRow())
        return false;
    if (to == from)
        return false;
    // A drop past the last row counts as outside the list.
    if (to >= m_rows.size())
        to = -1;
    const int mark = markRow();
    const int last = fileColumn();
    if (from > mark) {
        // With four tracks the new track's number reads "05"; the old mark row becomes it.
        if (to == mark) {
            // The file becomes a track of its own, with its own values.
            Row &track = m_rows[mark];
            track.file = m_rows[from].file;
            track.cells[last] = m_rows[from].cells[last];
            for (int c = 0; c < last; ++c) {
                const int attribute = m_columnRows[c];
                if (attribute == FieldTrack)
                    track.cells[c] = QString::asprintf("%02i", m_trackCount + 1);
                else if (IsStoredInTags(attribute))
                    track.cells[c] = m_fileValue(track.file, attribute);
            }
            // The row removed lies below the mark, so the mark's index is unchanged until
            // m_trackCount grows and a fresh mark goes in after the new track.
            m_rows.removeAt(from);
            ++m_trackCount;
            m_rows.insert(markRow(), emptyRow());
            m_selected = markRow();
            return true;
        }
        // A set-aside file dropped outside the list or on another set-aside row stays where it is.
        if (to < 0 || to > mark)
            return true; // set aside already: nothing changes
    }
    // Dropped on a track row, the two rows swap files; a set-aside row left with the empty side of
    // the swap is removed.
    if (to >= 0 && to < mark) {
        std::swap(m_rows[from].file, m_rows[to].file);
        std::swap(m_rows[from].cells[last], m_rows[to].cells[last]);
        m_selected = to;
        if (from > mark && m_rows[from].file == kNoFile)
            m_rows.removeAt(from);
        return true;
    }
    // A track's file goes below the mark.
    const int file = m_rows[from].file;
    // A track added by hand disappears with its file, and the mark moves up one; a record track
    // keeps its row showing no match.
    if (from >= m_recordTracks) {
        m_rows.removeAt(from);
        --m_trackCount;
    } else {
        m_rows[from].file = kNoFile;
        m_rows[from].cells[last] = noMatchText();
    }
    insertBelowMark(file);
    return true;
}

bool TrackTable::hasCheck(int column) const
{
    // Columns 0 and 1 and the file column never have a box.
    return column >= 2 && column < fileColumn() && IsStoredInTags(m_columnRows.value(column));
}

bool TrackTable::isChecked(int column) const
{
    return hasCheck(column) && m_checked.value(column);
}

int TrackTable::toggleCheck(int column)
{
    if (!hasCheck(column))
        return -1;
    m_checked[column] = !m_checked[column];
    return m_checked[column] ? 1 : 0;
}

void TrackTable::setCell(int row, int column, const QString &text)
{
    // Only track rows and columns before the file column are edited; the mark and set-aside rows
    // ignore this.
    if (row >= 0 && row < m_trackCount && column >= 0 && column < fileColumn())
        m_rows[row].cells[column] = text;
}

void TrackTable::releaseFile(int row)
{
    if (row >= 0 && row < m_trackCount) {
        m_rows[row].file = kNoFile;
        m_rows[row].cells[fileColumn()] = noMatchText();
    }
}

QString TrackTable::cellTip(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || row == markRow())
        return {};
    const Row &r = m_rows[row];
    if (r.file == kNoFile)
        return QStringLiteral("This track is not assigned to any file.");
    if (column == fileColumn()) {
        const auto value = [&](int attribute) { return m_fileValue(r.file, attribute); };
        QString tip;
        // Empty values are skipped; a file titled "Intro" with number "03", year "2001" and length
        // "3:45" gives "Title: Intro\n#03   2001   3:45".
        const std::pair<int, QString> parts[] = {
            {FieldTitle, QStringLiteral("Title: %1\n")},
            {FieldArtist, QStringLiteral("Artist: %1\n")},
            {FieldAlbum, QStringLiteral("Album: %1\n")},
            {FieldTrack, QStringLiteral("#%1   ")},
            {FieldYear, QStringLiteral("%1   ")},
            {FieldLength, QStringLiteral("%1")},
            {FieldLocation, QStringLiteral("\nLocation: %1")},
        };
        for (const auto &[attribute, format] : parts) {
            const QString text = value(attribute);
            if (!text.isEmpty())
                tip += format.arg(text);
        }
        return tip;
    }
    // Set-aside rows also get here; their cells are empty, so they always report no change.
    if (column < 2 || column > fileColumn() || !IsStoredInTags(m_columnRows.value(column)))
        return {};
    const int attribute = m_columnRows[column];
    const QString now = m_fileValue(r.file, attribute);
    const QString &cell = r.cells[column];
    QString tip = QString::fromUtf8(g_Fields[attribute].Name) + QStringLiteral(" in the assigned file will ");
    // An empty cell or one equal to the file's value is reported as unchanged.
    if (cell.isEmpty() || cell == now)
        return tip + QStringLiteral("remain the same");
    return tip + QStringLiteral("be modified\n  from:\t") +
           (now.isEmpty() ? QStringLiteral("(empty)") : now) + QStringLiteral("\n  to:\t") + cell;
}

TrackTable::Colours TrackTable::cellColours(int row, int column, QColor buttonFace, QColor buttonShadow) const
{
    // Odd rows are light grey, even rows white; the mark and rows outside the list keep these.
    Colours out{row % 2 ? QColor(0xEE, 0xEE, 0xEE) : QColor(Qt::white), QColor(Qt::black)};
    if (row < 0 || row >= m_rows.size() || row == markRow())
        return out;
    if (row > markRow())
        return {buttonFace, buttonShadow};
    const Row &r = m_rows[row];
    if (column == fileColumn()) {
        out.text = r.file == kNoFile ? QColor(0x55, 0x55, 0x55) : QColor(Qt::black);
        return out;
    }
    // Every column but the file column is darkened, and the text colour is chosen in this order:
    // not a tag, box unchecked, no file, unchanged, then changing.
    out.background = blendWithBlack(out.background);
    const int attribute = m_columnRows.value(column);
    if (!IsStoredInTags(attribute))
        out.text = QColor(0x55, 0x55, 0x55);
    else if (hasCheck(column) && !isChecked(column))
        out.text = QColor(0xAA, 0xAA, 0xAA);
    else if (r.file == kNoFile)
        out.text = QColor(0x40, 0x40, 0x40);
    else if (r.cells.value(column) == m_fileValue(r.file, attribute))
        out.text = QColor(Qt::black);
    else
        out.text = QColor(0x00, 0x44, 0x88); // this value will change
    return out;
}

int CappedColumnWidth(int contentWidth)
{
    // A column of 200 pixels' content is shown 150 wide.
    return std::min(contentWidth, 150);
}

int LastColumnWidth(int contentWidth, int listWidth, int left)
{
    // In a 600-pixel list with the column starting at 400, content of 120 gets 196 pixels.
    return std::max(contentWidth, listWidth - left - 4);
}

} // namespace TagFromWeb
