#pragma once

#include "web/TagWebRecord.h"

#include <QList>
#include <QStringList>

#include <cstdint>

namespace TagFromWeb {

// What the Tag From Web dialog shows of a record, decided without widgets.
struct RecordView {
    QString counter;    // "3", "-/-" or "1/5"
    QStringList genres; // the genre choices; the joined genres last when there are several
    int genreIndex = 0; // the chosen one
    QString genreText;
    QList<uint8_t> columns; // attribute rows: "#", "Track Title", the tracks' other values, the file
    QStringList headers;
    QList<QStringList> cells; // per track, one cell per column but the file's
    bool setTags = false;     // Set Tags and Export Text
    bool previous = false;
    bool next = false;
    bool info = false;
    bool artist = false, album = false, year = false, genre = false; // record values checked
};

// joinedGenres: setting 40002, whether several genres are written as one joined text.
RecordView BuildRecordView(const TagWebRecord &record, bool joinedGenres);

} // namespace TagFromWeb
