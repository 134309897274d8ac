#pragma once

#include <QByteArrayList>
#include <QString>

#include <array>

namespace TagLib {
class Tag;
namespace APE {
class Tag;
}
namespace ID3v2 {
class Tag;
}
namespace MP4 {
class Tag;
}
namespace Ogg {
class XiphComment;
}
} // namespace TagLib

// Attribute rows read from and written to each kind of tag, by the keys of the attribute table.
// Reading joins several values (frames, fields, items) of one key with ";"; writing stores one
// value, "" removes the key. A value the tag can hold as text is stored as typed: a track
// "7/12" keeps its total, a full date keeps its month and day.
// The getters return true only for a non-empty value; the setters return false when the tag
// has no place for the row (no key), and otherwise whether the text is non-empty for the basic
// rows 1 to 7 and true for the others.
namespace TagFields {

bool getId3(const TagLib::ID3v2::Tag &tag, int row, QString &value);
bool setId3(TagLib::ID3v2::Tag &tag, int row, const QString &value);
// The ids of the ID3v2 frames that getId3 and setId3 use for the row, null past the last (both
// null for a row without a frame).
std::array<const char *, 2> id3FramesOf(int row);

bool getApe(const TagLib::APE::Tag &tag, int row, QString &value);
bool setApe(TagLib::APE::Tag &tag, int row, const QString &value);

bool getXiph(const TagLib::Ogg::XiphComment &comment, int row, QString &value);
bool setXiph(TagLib::Ogg::XiphComment &comment, int row, const QString &value);
// Puts back the fields with an empty value (by their keys, as the file holds them) that TagLib
// dropped while reading the comment, so that a save writes them as they were. A row's value reads
// as without them; setting the row replaces them.
void keepEmptyXiphFields(TagLib::Ogg::XiphComment &comment, const QByteArrayList &keys);

bool getMp4(const TagLib::MP4::Tag &tag, int row, QString &value);
bool setMp4(TagLib::MP4::Tag &tag, int row, const QString &value);

// Tags with only the common interface (ID3v1, tracker modules): rows 1 to 7, track and year as
// numbers. A setter whose tag ignores the value (a module has no artist) returns false.
bool getBasic(const TagLib::Tag &tag, int row, QString &value);
bool setBasic(TagLib::Tag &tag, int row, const QString &value);

// Which ID3v2 tags keep a value of the row: any, only an ID3v2.4 one (TagLib 1.13 drops the
// ID3v2.4 frames it has no conversion for from an ID3v2.3 tag: mood, set subtitle, tagging time,
// involved people, musician credits, produced notice), or none (the ID3v2.3 date frames, which
// it folds into the recording time when reading, and rows without a frame).
enum class Id3Place { Any, Version4, None };
Id3Place id3Place(int row);

// Why an MP3 or AAC file's ID3v2 tag cannot keep a value of the row; "" when it can. Such a tag
// is saved as ID3v2.3 unless `keepsVersion4` (its tag already is ID3v2.4, see Id3SaveVersion).
QString id3v23Refusal(int row, bool keepsVersion4);
// Why an ID3v2 tag would not keep the value of the row as given ("" when it would): the original
// release time is a date, which an ID3v2.3 tag (`keepsVersion4` false) keeps as its year (TORY),
// and the original release year a year. A value that starts with a year is kept as that year:
// `kept` receives it, with the reason; one that does not is refused (`kept` empty).
QString id3ValueRefusal(int row, const QString &value, bool keepsVersion4, QString *kept);

// The leading decimal number of a text, 0 when it has none (for tags that store numbers).
unsigned int leadingNumber(const QString &text);

} // namespace TagFields
