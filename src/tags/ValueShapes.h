#pragma once

#include <QString>

// The shapes of value that some tag places hold and others do not: number atoms of an MP4 tag, a
// date as ID3v2 and Matroska tags keep it, a year. The back-ends ask these before a value is
// taken, so that a value the file would drop or change is refused, or shown as it will be kept.
namespace ValueShapes {

// Why an MP4 number item ("trkn", "disk" or "tmpo") cannot hold the text as given ("" when it
// can, and for any other item): the track and disc items hold a number from 1 to 65535 and a
// total, the tempo item a whole number.
QString mp4NumberRefusal(const char *item, const QString &text);

// Whether the text is a date as tags keep one: a year, then optionally the month, the day and a
// time ("1999", "1999-04", "1999-04-05", "1999-04-05T10:20", "1999-04-05 10:20:30").
bool isDate(const QString &text);

// The text's four-digit year when it starts with one (what a tag that holds a year keeps of it),
// "" otherwise.
QString leadingYear(const QString &text);

} // namespace ValueShapes
