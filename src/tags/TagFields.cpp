#include "tags/TagFields.h"

#include "fields/Fields.h"
#include "tags/ValueShapes.h"
#include "tags/taglib/TagLibText.h"

#include <taglib/apetag.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>
#include <taglib/xiphcomment.h>

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const QString kJoin = QStringLiteral(";");

bool isBasicRow(int row)
{
    return row >= FieldTrack && row <= FieldComment;
}

// The setters' result: basic rows report whether a value was stored, the others that the key
// exists.
bool setResult(int row, const QString &value)
{
    return isBasicRow(row) ? !value.isEmpty() : true;
}

bool validRow(int row)
{
    return row > 0 && row < kFieldCount;
}

QString joined(const TagLib::StringList &values)
{
    QStringList parts;
    for (const TagLib::String &value : values) {
        if (!value.isEmpty())
            parts.append(fromTagLib(value));
    }
    return parts.join(kJoin);
}

bool found(QString &out, const QString &value)
{
    out = value;
    return !value.isEmpty();
}

// --- ID3v2

// Numeric genres ("17", from "(17)" in older tags) read as their names.
QString genreText(const TagLib::StringList &fields)
{
    QStringList genres;
    for (const TagLib::String &field : fields) {
        if (field.isEmpty())
            continue;
        QString text = fromTagLib(field);
        bool number = false;
        const int n = text.toInt(&number);
        if (number && !GetGenreName(n).isEmpty())
            text = GetGenreName(n);
        if (!genres.contains(text))
            genres.append(text);
    }
    return genres.join(kJoin);
}

QString frameText(const TagLib::ID3v2::Frame *frame, bool genre)
{
    if (const auto *text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame *>(frame)) {
        // A list of pairs (role and name) keeps its empty entries, which hold the pairs in place;
        // a last role's empty name is implied, as the file may hold it.
        if (frame->frameID() == "TIPL" || frame->frameID() == "TMCL") {
            QStringList entries;
            for (const TagLib::String &entry : text->fieldList())
                entries.append(fromTagLib(entry));
            if (entries.size() % 2 == 0 && !entries.isEmpty() && entries.back().isEmpty())
                entries.removeLast();
            return entries.join(kJoin);
        }
        return genre ? genreText(text->fieldList()) : joined(text->fieldList());
    }
    return fromTagLib(frame->toString());
}

QString framesText(const TagLib::ID3v2::Tag &tag, const char *id, bool genre = false)
{
    const auto it = tag.frameListMap().find(id);
    if (it == tag.frameListMap().end())
        return {};
    QStringList parts;
    for (const TagLib::ID3v2::Frame *frame : it->second) {
        const QString text = frameText(frame, genre);
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(kJoin);
}

// A new, empty frame of the kind the id names.
TagLib::ID3v2::Frame *newId3Frame(const TagLib::ByteVector &id)
{
    if (id == "USLT")
        return new TagLib::ID3v2::UnsynchronizedLyricsFrame;
    if (id.startsWith("T"))
        return new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::Latin1);
    if (id.startsWith("W")) // an empty frame with this id, filled in by setUrl
        return new TagLib::ID3v2::UrlLinkFrame(id + TagLib::ByteVector(6, '\0'));
    return nullptr;
}

void setFrameText(TagLib::ID3v2::Frame *frame, const TagLib::String &text)
{
    if (auto *url = dynamic_cast<TagLib::ID3v2::UrlLinkFrame *>(frame))
        url->setUrl(text);
    else
        frame->setText(text);
}

// Keeps one frame of the id holding `value`; "" removes them all.
bool setFrames(TagLib::ID3v2::Tag &tag, const char *id, const QString &value)
{
    if (value.isEmpty()) {
        tag.removeFrames(id);
        return true;
    }
    const TagLib::ID3v2::FrameList &list = tag.frameList(id);
    const std::vector<TagLib::ID3v2::Frame *> frames(list.begin(), list.end());
    TagLib::ID3v2::Frame *keep = nullptr;
    for (TagLib::ID3v2::Frame *frame : frames) {
        if (!keep)
            keep = frame;
        else
            tag.removeFrame(frame, true);
    }
    if (!keep) {
        keep = newId3Frame(TagLib::ByteVector(id));
        if (!keep)
            return false;
        tag.addFrame(keep);
    }
    setFrameText(keep, toTagLib(value));
    return true;
}

// The user's comment is a COMM frame without a description; described ones belong to other
// programs (iTunes keeps its normalisation and gapless data there) and are left alone.
std::vector<TagLib::ID3v2::CommentsFrame *> plainComments(const TagLib::ID3v2::Tag &tag)
{
    std::vector<TagLib::ID3v2::CommentsFrame *> plain;
    const auto it = tag.frameListMap().find("COMM");
    if (it == tag.frameListMap().end())
        return plain;
    for (TagLib::ID3v2::Frame *frame : it->second) {
        auto *comment = dynamic_cast<TagLib::ID3v2::CommentsFrame *>(frame);
        if (comment && comment->description().isEmpty())
            plain.push_back(comment);
    }
    return plain;
}

QString commentText(const TagLib::ID3v2::Tag &tag)
{
    QStringList parts;
    for (const TagLib::ID3v2::CommentsFrame *frame : plainComments(tag)) {
        if (!frame->text().isEmpty())
            parts.append(fromTagLib(frame->text()));
    }
    return parts.join(kJoin);
}

void setCommentText(TagLib::ID3v2::Tag &tag, const QString &value)
{
    const std::vector<TagLib::ID3v2::CommentsFrame *> plain = plainComments(tag);
    for (size_t i = value.isEmpty() ? 0 : 1; i < plain.size(); ++i)
        tag.removeFrame(plain[i], true);
    if (value.isEmpty())
        return;
    TagLib::ID3v2::CommentsFrame *frame = plain.empty() ? nullptr : plain.front();
    if (!frame) {
        frame = new TagLib::ID3v2::CommentsFrame;
        tag.addFrame(frame);
    }
    frame->setText(toTagLib(value));
}

// --- APE and Xiph: keys are case-insensitive; TagLib keeps them upper-cased.

const TagLib::APE::Item *apeItem(const TagLib::APE::Tag &tag, const char *key)
{
    const TagLib::APE::ItemListMap &items = tag.itemListMap();
    const auto it = items.find(TagLib::String(key).upper());
    return it == items.end() ? nullptr : &it->second;
}

// The field the comment lives in: DESCRIPTION when the comment has one, as TagLib writes it.
TagLib::String xiphCommentKey(const TagLib::Ogg::XiphComment &comment)
{
    const auto it = comment.fieldListMap().find("DESCRIPTION");
    if (it != comment.fieldListMap().end() &&
        std::any_of(it->second.begin(), it->second.end(),
                    [](const TagLib::String &v) { return !v.isEmpty(); }))
        return "DESCRIPTION";
    return "COMMENT";
}

TagLib::String mp4Key(const char *item)
{
    return TagLib::String(item, TagLib::String::Latin1);
}

// The original release year: TagLib has no TORY of an ID3v2.3 tag to show (see getId3).
bool isOriginalYear(int row)
{
    return validRow(row) && g_Fields[row].Id3Frame && std::strcmp(g_Fields[row].Id3Frame, "TORY") == 0;
}

} // namespace

namespace TagFields {

unsigned int leadingNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype digits = 0;
    while (digits < trimmed.size() && digits < 9 && trimmed.at(digits).isDigit())
        ++digits;
    return digits ? trimmed.left(digits).toUInt() : 0;
}

bool getId3(const TagLib::ID3v2::Tag &tag, int row, QString &value)
{
    value.clear();
    if (!validRow(row) || !g_Fields[row].Id3Frame)
        return false;
    if (row == FieldComment)
        return found(value, commentText(tag));
    if (row == FieldYear) {
        // TagLib reads an ID3v2.3 year (with its day and month) as a recording time.
        const QString date = framesText(tag, "TDRC");
        return found(value, date.isEmpty() ? framesText(tag, "TYER") : date);
    }
    if (isOriginalYear(row)) {
        // TagLib reads an ID3v2.3 tag's TORY as the original release time (TDOR), and writes that
        // back as TORY: the year is TDOR's, unless the tag holds a TORY of its own (an ID3v2.4
        // tag as some taggers write it).
        const QString year = framesText(tag, "TORY");
        return found(value, year.isEmpty() ? ValueShapes::leadingYear(framesText(tag, "TDOR")) : year);
    }
    return found(value, framesText(tag, g_Fields[row].Id3Frame, row == FieldGenre));
}

bool setId3(TagLib::ID3v2::Tag &tag, int row, const QString &value)
{
    if (!validRow(row) || !g_Fields[row].Id3Frame)
        return false;
    if (row == FieldComment) {
        setCommentText(tag, value);
        return setResult(row, value);
    }
    if (row == FieldYear) {
        // Stored as a recording time, which TagLib writes as TYER and TDAT in ID3v2.3.
        tag.removeFrames("TYER");
        setFrames(tag, "TDRC", value);
        return setResult(row, value);
    }
    if (isOriginalYear(row)) {
        // Kept in TDOR (see getId3); a full date there of the same year stays.
        tag.removeFrames("TORY");
        if (!value.isEmpty() && ValueShapes::leadingYear(framesText(tag, "TDOR")) == value)
            return setResult(row, value);
        tag.removeFrames("XDOR");
        if (!setFrames(tag, "TDOR", value))
            return false;
        return setResult(row, value);
    }
    if (std::strcmp(g_Fields[row].Id3Frame, "TDOR") == 0) {
        // eyeD3 keeps the full original date of an ID3v2.3 tag in XDOR, which a save as ID3v2.4
        // carries into TDOR: the date typed replaces that one too.
        tag.removeFrames("XDOR");
    }
    if (!setFrames(tag, g_Fields[row].Id3Frame, value))
        return false;
    return setResult(row, value);
}

std::array<const char *, 2> id3FramesOf(int row)
{
    if (!validRow(row) || !g_Fields[row].Id3Frame)
        return {nullptr, nullptr};
    if (row == FieldYear)
        return {"TDRC", "TYER"};
    if (isOriginalYear(row))
        return {"TDOR", "TORY"};
    return {g_Fields[row].Id3Frame, nullptr};
}

Id3Place id3Place(int row)
{
    // ID3v2.4 frames TagLib drops from an ID3v2.3 tag, and ID3v2.3 frames it folds into others
    // when it reads them (no tag reads them back as they were written).
    static const char *const version4[] = {"TDTG", "TIPL", "TMCL", "TMOO", "TPRO", "TSST"};
    static const char *const folded[] = {"TDAT", "TIME", "TORY", "TRDA"};
    const char *frame = validRow(row) ? g_Fields[row].Id3Frame : nullptr;
    if (!frame)
        return Id3Place::None;
    if (isOriginalYear(row))
        return Id3Place::Any; // kept in TDOR, which both versions hold (see getId3)
    for (const char *id : version4) {
        if (std::strcmp(frame, id) == 0)
            return Id3Place::Version4;
    }
    for (const char *id : folded) {
        if (std::strcmp(frame, id) == 0)
            return Id3Place::None;
    }
    return Id3Place::Any;
}

QString id3v23Refusal(int row, bool keepsVersion4)
{
    const Id3Place place = id3Place(row);
    if (!validRow(row) || !g_Fields[row].Id3Frame || place == Id3Place::Any ||
        (place == Id3Place::Version4 && keepsVersion4))
        return QString();
    return keepsVersion4 ? QStringLiteral("its ID3v2.4 tag has no place for it")
                         : QStringLiteral("its ID3v2.3 tag has no place for it");
}

QString id3ValueRefusal(int row, const QString &value, bool keepsVersion4, QString *kept)
{
    kept->clear();
    const char *frame = validRow(row) ? g_Fields[row].Id3Frame : nullptr;
    if (!frame || value.isEmpty())
        return QString();
    const bool originalTime = std::strcmp(frame, "TDOR") == 0;
    if (!originalTime && !isOriginalYear(row))
        return QString();
    if (originalTime && keepsVersion4) {
        if (ValueShapes::isDate(value))
            return QString();
        return QStringLiteral("its ID3v2.4 tag holds a date here (such as 1999-04-05)");
    }
    const QString year = ValueShapes::leadingYear(value);
    const QString why = originalTime ? QStringLiteral("its ID3v2.3 tag holds the year of the original release only")
                                     : QStringLiteral("its ID3v2 tag holds a year of four digits here");
    if (year == value)
        return QString();
    if (!year.isEmpty())
        *kept = year;
    return why;
}

bool getApe(const TagLib::APE::Tag &tag, int row, QString &value)
{
    value.clear();
    if (!validRow(row) || !g_Fields[row].ApeKey)
        return false;
    const TagLib::APE::Item *item = apeItem(tag, g_Fields[row].ApeKey);
    if (!item || item->type() == TagLib::APE::Item::Binary)
        return false;
    return found(value, joined(item->values()));
}

bool setApe(TagLib::APE::Tag &tag, int row, const QString &value)
{
    if (!validRow(row) || !g_Fields[row].ApeKey)
        return false;
    // An item the tag has keeps its key as written ("Album Artist"); keys compare without case.
    const TagLib::APE::Item *item = apeItem(tag, g_Fields[row].ApeKey);
    const TagLib::String key = item ? item->key() : TagLib::String(g_Fields[row].ApeKey);
    tag.removeItem(key);
    if (!value.isEmpty())
        tag.addValue(key, toTagLib(value), true);
    return setResult(row, value);
}

bool getXiph(const TagLib::Ogg::XiphComment &comment, int row, QString &value)
{
    value.clear();
    if (!validRow(row) || !g_Fields[row].VorbisKey)
        return false;
    const TagLib::String key =
        row == FieldComment ? xiphCommentKey(comment) : TagLib::String(g_Fields[row].VorbisKey);
    const auto it = comment.fieldListMap().find(key);
    if (it == comment.fieldListMap().end())
        return false;
    return found(value, joined(it->second));
}

bool setXiph(TagLib::Ogg::XiphComment &comment, int row, const QString &value)
{
    if (!validRow(row) || !g_Fields[row].VorbisKey)
        return false;
    const TagLib::String key =
        row == FieldComment ? xiphCommentKey(comment) : TagLib::String(g_Fields[row].VorbisKey);
    comment.removeFields(key);
    if (!value.isEmpty())
        comment.addField(key, toTagLib(value), true);
    return setResult(row, value);
}

void keepEmptyXiphFields(TagLib::Ogg::XiphComment &comment, const QByteArrayList &keys)
{
    // TagLib 1.13 adds no field with an empty value; its map of fields is the comment's own, which
    // renders every value it holds as "KEY=value" (upper-cased keys, as it keeps all of them).
    auto &fields = const_cast<TagLib::Ogg::FieldListMap &>(comment.fieldListMap());
    for (const QByteArray &key : keys)
        fields[TagLib::String(key.constData(), TagLib::String::UTF8).upper()].append(TagLib::String());
}

bool getMp4(const TagLib::MP4::Tag &tag, int row, QString &value)
{
    value.clear();
    if (!validRow(row) || !g_Fields[row].Mp4Item)
        return false;
    const TagLib::String key = mp4Key(g_Fields[row].Mp4Item);
    if (!tag.contains(key))
        return false;
    const TagLib::MP4::Item item = tag.item(key);
    if (key == "trkn" || key == "disk") {
        const TagLib::MP4::Item::IntPair pair = item.toIntPair();
        if (pair.first <= 0)
            return false;
        value = pair.second > 0 ? QStringLiteral("%1/%2").arg(pair.first).arg(pair.second)
                                : QString::number(pair.first);
        return true;
    }
    if (key == "tmpo") {
        const int bpm = item.toInt();
        return bpm > 0 && found(value, QString::number(bpm));
    }
    return found(value, joined(item.toStringList()));
}

bool setMp4(TagLib::MP4::Tag &tag, int row, const QString &value)
{
    if (!validRow(row) || !g_Fields[row].Mp4Item)
        return false;
    const TagLib::String key = mp4Key(g_Fields[row].Mp4Item);
    tag.removeItem(key);
    if (value.isEmpty())
        return setResult(row, value);
    if (key == "trkn" || key == "disk") {
        // The item holds two numbers: "7/12" keeps its total.
        const qsizetype slash = value.indexOf(QLatin1Char('/'));
        const int first = static_cast<int>(leadingNumber(slash < 0 ? value : value.left(slash)));
        const int second = slash < 0 ? 0 : static_cast<int>(leadingNumber(value.mid(slash + 1)));
        if (first > 0)
            tag.setItem(key, TagLib::MP4::Item(first, second));
    } else if (key == "tmpo") {
        const int bpm = static_cast<int>(leadingNumber(value));
        if (bpm > 0)
            tag.setItem(key, TagLib::MP4::Item(bpm));
    } else {
        tag.setItem(key, TagLib::MP4::Item(TagLib::StringList(toTagLib(value))));
    }
    return setResult(row, value);
}

bool getBasic(const TagLib::Tag &tag, int row, QString &value)
{
    value.clear();
    switch (row) {
    case FieldTrack:
        return tag.track() && found(value, QString::number(tag.track()));
    case FieldTitle:
        return found(value, fromTagLib(tag.title()));
    case FieldArtist:
        return found(value, fromTagLib(tag.artist()));
    case FieldAlbum:
        return found(value, fromTagLib(tag.album()));
    case FieldGenre:
        return found(value, fromTagLib(tag.genre()));
    case FieldYear:
        return tag.year() && found(value, QString::number(tag.year()));
    case FieldComment: {
        // A module's comment is its sample names, one per line, padded with empty names.
        QString comment = fromTagLib(tag.comment());
        while (comment.endsWith(QLatin1Char('\n')))
            comment.chop(1);
        return found(value, comment);
    }
    default:
        return false;
    }
}

bool setBasic(TagLib::Tag &tag, int row, const QString &value)
{
    const TagLib::String text = toTagLib(value);
    switch (row) {
    case FieldTrack:
        tag.setTrack(leadingNumber(value));
        return tag.track() != 0;
    case FieldTitle:
        tag.setTitle(text);
        break;
    case FieldArtist:
        tag.setArtist(text);
        break;
    case FieldAlbum:
        tag.setAlbum(text);
        break;
    case FieldGenre:
        tag.setGenre(text);
        break;
    case FieldYear:
        tag.setYear(leadingNumber(value));
        return tag.year() != 0;
    case FieldComment:
        tag.setComment(text);
        break;
    default:
        return false;
    }
    // Some tags have no place for some rows (a module has no artist): nothing was stored then.
    QString stored;
    getBasic(tag, row, stored);
    return !value.isEmpty() && !stored.isEmpty();
}

} // namespace TagFields
