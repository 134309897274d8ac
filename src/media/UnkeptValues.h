#pragma once

#include <QString>
#include <QStringList>

// How the program says that a file did not keep a value, whichever way the value came (typed,
// a preset or macro, Find & Replace, Tag From Web, a paste, a clone). Whether a tag keeps a row
// is its back-end's answer (CTag__::FieldRefusal); CMediaFile::SetField refuses by it and
// reports here, so every path that sets values is told the same way.
namespace UnkeptValues {

// "'Song.mp3' cannot keep Mood: its ID3v2.3 tag has no place for it".
QString sentence(const QString &fileName, int row, const QString &reason);
// "'Song.mp3' keeps Original Release Time as "1999": its ID3v2.3 tag holds the year only": a value
// taken in the coarser form the tag keeps of it.
QString keptAs(const QString &fileName, int row, const QString &kept, const QString &reason);
// A save that found such a value among its changes, and wrote nothing.
QString saveRefusal(const QString &path, int row, const QString &reason);
// The status line of a batch: its first sentence and how many more values were not kept and
// how many more files Undo Rename could not put back.
QString summary(const QString &first, qsizetype moreValues, qsizetype moreFilesNotPutBack);

} // namespace UnkeptValues
