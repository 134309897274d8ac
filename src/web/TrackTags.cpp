/*
 * Writes a looked-up record and the track table's cells into media files, and renders the record
 * as plain text. SetTrackTags walks the table's track rows in order, reaches each placed file
 * through the caller's fileOf callback, applies the chosen record values, the picture and the
 * table's tag cells, and lets the table drop the file when the choice asks for it.
 * ExportRecordText reads the same record and table but writes nothing to files.
 */
#include "web/TrackTags.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"

namespace TagFromWeb {

namespace {

// Written with the record's artist, next to FieldArtist, whenever the artist is chosen.
constexpr int kAlbumArtist = 25;

} // namespace

int SetTrackTags(TrackTable &table, const TagWebRecord &record, const CSmartBuffer &picture,
                 const SetTagsChoice &choice, const std::function<CMediaFile *(int file)> &fileOf)
{
    int written = 0;
    for (int r = 0; r < table.trackCount(); ++r) {
        const TrackTable::Row &row = table.rows()[r];
        // A row without a file, or an index fileOf answers with null for, is skipped and not
        // counted.
        CMediaFile *file = row.file == TrackTable::kNoFile ? nullptr : fileOf(row.file);
        if (!file)
            continue;
        bool changed = false;
        // SetField is called with false; the results are OR-ed so each changed file gets a single
        // UpdateViews call after all its fields are set.
        const auto set = [&](int attribute, const QString &value) {
            changed |= file->SetField(attribute, value, false);
        };
        if (choice.album)
            set(FieldAlbum, record.m_album);
        if (choice.artist) {
            set(FieldArtist, record.m_artist);
            set(kAlbumArtist, record.m_artist);
        }
        if (choice.year)
            set(FieldYear, record.m_year);
        if (choice.genre)
            set(FieldGenre, choice.genreText);
        if (choice.picture && !picture.isEmpty())
            changed |= file->SetPicture(picture, false);
        // Only the columns before the file column are tag cells; a column without a check box
        // always counts, and an empty cell never clears a value the file already has.
        for (int c = 0; c < table.fileColumn(); ++c) {
            const int attribute = table.columnRow(c);
            if (!IsStoredInTags(attribute) || (table.hasCheck(c) && !table.isChecked(c)))
                continue;
            if (!row.cells[c].isEmpty())
                set(attribute, row.cells[c]);
        }
        if (changed)
            file->UpdateViews();
        ++written;
        // The row is released after the file is counted, so the count still includes it.
        if (choice.keepOpen && !choice.keepFiles)
            table.releaseFile(r);
    }
    return written;
}

QByteArray ExportRecordText(const TagWebRecord &record, const QString &genreText, const TrackTable &table)
{
    QString text = QStringLiteral("\r\n\r\n");
    const auto value = [&text](const char *name, const QString &v) {
        // The name is right-aligned to 10 characters, so "Year" gives "      Year : 1999".
        text += QStringLiteral("%1 : %2\r\n").arg(QLatin1String(name), 10).arg(v);
    };
    value("Artist", record.m_artist);
    value("Album", record.m_album);
    value("Year", record.m_year);
    value("Genre", genreText);
    text += QStringLiteral("\r\n\r\n");
    bool missing = false;
    for (int t = 0; t < record.m_tracks.size(); ++t) {
        // A record track with no table row at its index counts as having no file and gets a "*".
        const bool noFile = t >= table.trackCount() || table.rows()[t].file == TrackTable::kNoFile;
        missing |= noFile;
        const TrackValues empty;
        const TrackValues &track = record.m_tracks[t] ? *record.m_tracks[t] : empty;
        text += QStringLiteral("%1 %2 - %3 \r\n")
                    .arg(noFile ? QLatin1Char('*') : QLatin1Char(' '))
                    .arg(track.value(FieldTrack), 8)
                    .arg(track.value(FieldTitle));
    }
    text += QStringLiteral("\r\n");
    if (missing)
        text += QStringLiteral("* missing\r\n");
    return text.toLocal8Bit();
}

} // namespace TagFromWeb
