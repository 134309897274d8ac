#pragma once

#include "platform/memory/SmartBuffer.h"
#include "web/TagWebRecord.h"
#include "web/TrackPlacement.h"

#include <QByteArray>

#include <functional>

class CMediaFile;

namespace TagFromWeb {

// The record-level choices of the Tag From Web dialog.
struct SetTagsChoice {
    bool album = true;
    bool artist = true;
    bool year = true;
    bool genre = true;
    bool picture = true;
    QString genreText; // the genre as chosen or typed
    bool keepOpen = false;
    bool keepFiles = false;
};

// Writes the record and the track rows into the files placed beside tracks, in row order: the
// checked record values, the picture, then every cell of a tag column that is not unchecked and
// not empty. Rows below the mark are never written; nothing is saved. With Keep Open and without
// Keep Files a written file leaves its row. Answers how many files were written.
int SetTrackTags(TrackTable &table, const TagWebRecord &record, const CSmartBuffer &picture,
                 const SetTagsChoice &choice, const std::function<CMediaFile *(int file)> &fileOf);

// The record as text for Export Text: the record values, then a line per record track, marked
// "*" when no file is beside it. In the locale's encoding, with CR LF line ends.
QByteArray ExportRecordText(const TagWebRecord &record, const QString &genreText, const TrackTable &table);

} // namespace TagFromWeb
