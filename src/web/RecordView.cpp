/*
 * Turns a looked-up TagWebRecord into a RecordView: the page counter, the genre choices, the track
 * table and which buttons and record values are enabled. BuildRecordView builds the table column
 * by column as track keys first appear, using lengthText to format lengths and isFilePlace to drop
 * file-name and location rows.
 */
#include "web/RecordView.h"

#include "fields/Fields.h"

#include <QRegularExpression>

namespace TagFromWeb {

namespace {

// A length given in seconds shows as minutes and seconds.
QString lengthText(const QString &value)
{
    // A value with a colon is taken as already formatted and returned unchanged.
    if (value.contains(QLatin1Char(':')))
        return value;
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const QRegularExpressionMatch m = digits.match(value);
    // At most nine digits are read so toInt stays within int; "245 sec" gives 245, shown as
    // "04:05", and no digits give "00:00".
    const int seconds = m.hasMatch() ? m.captured().left(9).toInt() : 0;
    return QString::asprintf("%02i:%02i", seconds / 60, seconds % 60);
}

// The file's name and place: a column of them would collide with "Selected Files".
bool isFilePlace(int row)
{
    return (row >= FieldFileName && row <= FieldLocation) || row == 16;
}

} // namespace

RecordView BuildRecordView(const TagWebRecord &record, bool joinedGenres)
{
    RecordView view;
    // A total of -1 means the count is unknown, so only the page shows: page 2 reads "3", and with
    // a total of 5 it reads "3/5".
    if (record.m_total == -1)
        view.counter = QString::number(record.m_page + 1);
    else if (record.m_total == 0)
        view.counter = QStringLiteral("-/-");
    else
        view.counter = QStringLiteral("%1/%2").arg(record.m_page + 1).arg(record.m_total);

    view.genres = record.m_genres;
    // The joined entry is offered only for two or more genres; with [Rock, Pop] the list is Rock,
    // Pop and the joined text, and joinedGenres picks index 2.
    const bool several = record.m_genres.size() >= 2;
    if (several)
        view.genres << record.m_joinedGenres;
    if (!record.m_genres.isEmpty()) {
        view.genreIndex = joinedGenres && several ? int(view.genres.size()) - 1 : 0;
        view.genreText = joinedGenres ? record.m_joinedGenres : record.m_genres.first();
    }

    view.columns = {FieldTrack, FieldTitle};
    view.headers = {QStringLiteral("#"), QStringLiteral("Track Title")};
    // The artist column appears only when some track names an artist other than the record's.
    bool trackArtists = false;
    for (const TrackPtr &track : record.m_tracks) {
        if (track && !track->value(FieldArtist).isEmpty() && track->value(FieldArtist) != record.m_artist)
            trackArtists = true;
    }
    for (const TrackPtr &track : record.m_tracks) {
        QStringList row(view.columns.size());
        if (track) {
            for (auto it = track->constBegin(); it != track->constEnd(); ++it) {
                if (it.value().isEmpty() || (it.key() == FieldArtist && !trackArtists) ||
                    isFilePlace(it.key()))
                    continue;
                int column = int(view.columns.indexOf(it.key()));
                if (column < 0) {
                    column = int(view.columns.size());
                    view.columns << it.key();
                    view.headers << QString::fromUtf8(it.key() < kFieldCount ? g_Fields[it.key()].Name : "");
                    // Rows already built get an empty cell for the new column, keeping one cell
                    // per column.
                    for (QStringList &earlier : view.cells)
                        earlier << QString();
                    row << QString();
                }
                row[column] = it.key() == FieldLength ? lengthText(it.value()) : it.value();
            }
        }
        while (row.size() < view.columns.size())
            row << QString();
        view.cells << row;
    }
    // Added after the cells are built, so no row has a cell for this column.
    view.columns << FieldFileName;
    view.headers << QStringLiteral("Selected Files");

    view.setTags = !record.m_tracks.isEmpty();
    view.previous = record.m_page != 0;
    // While the total is unknown (-1), paging forward stays allowed.
    view.next = record.m_page + 1 < record.m_total || record.m_total == -1;
    view.info = !record.m_url.isEmpty();
    view.artist = !record.m_artist.isEmpty();
    view.album = !record.m_album.isEmpty();
    view.year = !record.m_year.isEmpty();
    view.genre = !view.genreText.isEmpty();
    return view;
}

} // namespace TagFromWeb
