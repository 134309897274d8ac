#include "TagLibTag.h"

#include "ReopenableStream.h"
#include "TagLibText.h"
#include "TagPictures.h"
#include "fields/Fields.h"
#include "tags/FileStamp.h"
#include "tags/FileStructure.h"
#include "tags/TagFields.h"
#include "tags/ValueShapes.h"
#include "tags/ape/ApeEmptyItems.h"
#include "tags/dsd/DsdFiles.h"
#include "tags/id3/Id3Containers.h"
#include "tags/id3/Id3FrameFactory.h"
#include "tags/id3/Id3SaveVersion.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/itfile.h>
#include <taglib/modfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/s3mfile.h>
#include <taglib/speexfile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>
#include <taglib/xmfile.h>

namespace {

bool isModule(TagLibFormat format)
{
    return format == TagLibFormat::Mod || format == TagLibFormat::S3m || format == TagLibFormat::It ||
           format == TagLibFormat::Xm;
}

const char *formatName(TagLibFormat format)
{
    switch (format) {
    case TagLibFormat::Mpeg:
        return "MPEG";
    case TagLibFormat::Flac:
        return "FLAC";
    case TagLibFormat::Ogg:
    case TagLibFormat::OggVorbis:
        return "Ogg Vorbis";
    case TagLibFormat::OggOpus:
        return "Ogg Opus";
    case TagLibFormat::OggSpeex:
        return "Ogg Speex";
    case TagLibFormat::OggFlac:
        return "Ogg FLAC";
    case TagLibFormat::Mpc:
        return "Musepack";
    case TagLibFormat::Ape:
        return "Monkey's Audio";
    case TagLibFormat::WavPack:
        return "WavPack";
    case TagLibFormat::TrueAudio:
        return "TrueAudio";
    case TagLibFormat::Mp4:
        return "MP4";
    case TagLibFormat::Aiff:
        return "AIFF";
    case TagLibFormat::Wav:
        return "WAV";
    case TagLibFormat::Mod:
        return "ProTracker module";
    case TagLibFormat::S3m:
        return "Scream Tracker module";
    case TagLibFormat::It:
        return "Impulse Tracker module";
    case TagLibFormat::Xm:
        return "FastTracker module";
    case TagLibFormat::Dsf:
        return "DSF";
    case TagLibFormat::Dsdiff:
        return "DSDIFF";
    }
    return "audio";
}

// Without `properties`, the library's classes read the tags alone; ours (AIFF, WAV, DSF, DSDIFF)
// read their few property fields regardless.
std::unique_ptr<TagLib::File> makeFile(TagLibFormat format, TagLib::IOStream *stream, bool properties)
{
    using namespace TagLib;
    constexpr AudioProperties::ReadStyle fast = AudioProperties::Fast;
    ID3v2::FrameFactory *frames = ID3v2::FrameFactory::instance();
    switch (format) {
    case TagLibFormat::Mpeg: {
        auto mpeg = std::make_unique<MPEG::File>(stream, Id3FrameFactory::instance(), properties, fast);
        if (mpeg->isValid() && mpeg->hasID3v2Tag())
            Id3FrameFactory::restoreIds(*mpeg->ID3v2Tag(false));
        return mpeg;
    }
    case TagLibFormat::Flac:
        return std::make_unique<FLAC::File>(stream, frames, properties, fast);
    case TagLibFormat::Ogg:
    case TagLibFormat::OggVorbis:
        return std::make_unique<Ogg::Vorbis::File>(stream, properties, fast);
    case TagLibFormat::OggOpus:
        return std::make_unique<Ogg::Opus::File>(stream, properties, fast);
    case TagLibFormat::OggSpeex:
        return std::make_unique<Ogg::Speex::File>(stream, properties, fast);
    case TagLibFormat::OggFlac:
        return std::make_unique<Ogg::FLAC::File>(stream, properties, fast);
    case TagLibFormat::Mpc:
        return std::make_unique<MPC::File>(stream, properties, fast);
    case TagLibFormat::Ape:
        return std::make_unique<APE::File>(stream, properties, fast);
    case TagLibFormat::WavPack:
        return std::make_unique<WavPack::File>(stream, properties, fast);
    case TagLibFormat::TrueAudio: {
        auto tta = std::make_unique<TrueAudio::File>(stream, Id3FrameFactory::instance(), properties, fast);
        if (tta->isValid() && tta->hasID3v2Tag())
            Id3FrameFactory::restoreIds(*tta->ID3v2Tag(false));
        return tta;
    }
    case TagLibFormat::Mp4:
        return std::make_unique<MP4::File>(stream, properties, fast);
    case TagLibFormat::Aiff:
        return std::make_unique<AiffFile>(stream);
    case TagLibFormat::Wav:
        return std::make_unique<WavFile>(stream);
    case TagLibFormat::Mod:
        return std::make_unique<Mod::File>(stream, properties, fast);
    case TagLibFormat::S3m:
        return std::make_unique<S3M::File>(stream, properties, fast);
    case TagLibFormat::It:
        return std::make_unique<IT::File>(stream, properties, fast);
    case TagLibFormat::Xm:
        return std::make_unique<XM::File>(stream, properties, fast);
    case TagLibFormat::Dsf:
        return std::make_unique<DsfFile>(stream);
    case TagLibFormat::Dsdiff:
        return std::make_unique<DsdiffFile>(stream);
    }
    return nullptr;
}

struct AudioInfo {
    int bitrate = 0;
    int sampleRate = 0;
    int length = 0;
    int channels = 0;
};

AudioInfo audioInfo(TagLib::File &file)
{
    // TagLib 1.13 computes lengthInSeconds() only for its own property classes.
    if (auto *dsd = dynamic_cast<DsdFileBase *>(&file)) {
        const DsdAudioProperties *p = dsd->audioProperties();
        return {p->bitrate(), p->sampleRate(), p->lengthSeconds(), p->channels()};
    }
    const TagLib::AudioProperties *p = file.audioProperties();
    if (!p)
        return {};
    return {p->bitrate(), p->sampleRate(), p->lengthInSeconds(), p->channels()};
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// A module's header keeps single bytes: a character beyond Latin-1 would be written as another.
bool allLatin1(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 256; });
}

struct ModuleFields {
    const char *format = "";
    qsizetype titleLength = 0; // the header's title, in characters, as TagLib writes it
    qsizetype nameLength = 0;  // a sample's (or instrument's) name that holds a line of the comment
    const char *names = "sample name";
};

ModuleFields moduleFields(TagLibFormat format)
{
    switch (format) {
    case TagLibFormat::Mod:
        return {"a MOD", 20, 22};
    case TagLibFormat::S3m:
        return {"an S3M", 27, 27};
    case TagLibFormat::It:
        return {"an IT", 25, 25, "instrument and sample name"};
    case TagLibFormat::Xm:
        return {"an XM", 20, 22, "instrument and sample name"};
    default:
        return {};
    }
}

// TagLib writes a module's comment a line a name, each cut to the name's length, and drops the
// lines past the last name (an IT module's message takes them, lines joined, cut at its room).
QString moduleCommentRefusal(const ModuleFields &m, const ValueRules &rules, const QString &value)
{
    QStringList lines = value.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty()) // the names past the comment are empty
        lines.removeLast();
    bool fits = allLatin1(value);
    const qsizetype names = std::min<qsizetype>(lines.size(), rules.commentNames);
    for (qsizetype i = 0; fits && i < names; ++i)
        fits = lines[i].size() <= m.nameLength;
    if (fits && lines.size() > names)
        fits = rules.commentMessage >= 0 &&
               lines.mid(names).join(QLatin1Char('\r')).size() <= rules.commentMessage;
    if (fits)
        return QString();
    QString noun = QLatin1String(m.names);
    if (rules.commentNames == 1)
        noun.replace(QLatin1String(" and "), QLatin1String(" or "));
    const QString count = rules.commentNames == 1
                              ? QStringLiteral("1 %1").arg(noun)
                              : QStringLiteral("%1 %2s").arg(rules.commentNames).arg(noun);
    QString why = QStringLiteral("%1 module keeps a comment as its %2 of %3 Latin-1 characters at most")
                      .arg(QLatin1String(m.format), count)
                      .arg(m.nameLength);
    if (rules.commentMessage >= 0)
        why += QStringLiteral(", then a message of %1 characters at most").arg(rules.commentMessage);
    return why;
}

// The value rules of the TagLib back-ends; `rules.format` is the file's TagLibFormat.
QString tagLibValueRefusal(const ValueRules &rules, int row, const QString &value, QString *kept)
{
    const auto format = TagLibFormat(rules.format);
    if (row <= 0 || row >= kFieldCount)
        return QString();
    if (QString why = CTag_TagLib::fieldRefusalOf(format, row); !why.isEmpty())
        return why;
    switch (format) {
    case TagLibFormat::Mp4:
        return row == FieldTitle ? QString() : ValueShapes::mp4NumberRefusal(g_Fields[row].Mp4Item, value);
    case TagLibFormat::TrueAudio:
    case TagLibFormat::Aiff:
    case TagLibFormat::Wav:
    case TagLibFormat::Dsf:
    case TagLibFormat::Dsdiff:
        // These keep their tag's version, ID3v2.4 where ID3v2.3 would lose something.
        return TagFields::id3ValueRefusal(row, value, true, kept);
    default:
        break;
    }
    if (!isModule(format))
        return QString();
    const ModuleFields m = moduleFields(format);
    if (row == FieldComment)
        return moduleCommentRefusal(m, rules, value);
    if (row != FieldTitle || (value.size() <= m.titleLength && allLatin1(value)))
        return QString();
    return QStringLiteral("%1 module's header holds a title of %2 Latin-1 characters at most")
        .arg(QLatin1String(m.format))
        .arg(m.titleLength);
}

// How many names a module's comment is written into, and the room of an IT module's message
// for the lines after them, as TagLib's save of the module uses them.
void moduleCommentRoom(TagLib::File &file, TagLibFormat format, qint64 length, uint32_t &names,
                       int32_t &message)
{
    using namespace TagLib;
    names = 0;
    message = -1;
    switch (format) {
    case TagLibFormat::Mod:
        names = static_cast<Mod::File &>(file).audioProperties()->instrumentCount();
        break;
    case TagLibFormat::S3m:
        names = static_cast<S3M::File &>(file).audioProperties()->sampleCount();
        break;
    case TagLibFormat::Xm: {
        const XM::Properties *p = static_cast<XM::File &>(file).audioProperties();
        names = uint32_t(p->instrumentCount()) + p->sampleCount();
        break;
    }
    case TagLibFormat::It: {
        const IT::Properties *p = static_cast<IT::File &>(file).audioProperties();
        names = uint32_t(p->instrumentCount()) + p->sampleCount();
        // A message that ends before the file does is written over in its own length; one at the
        // end (or none) is written anew, up to 7999 bytes.
        constexpr int32_t kMessageMost = 7999;
        message = kMessageMost;
        if (p->special() & IT::Properties::MessageAttached) {
            file.seek(54);
            const ByteVector field = file.readBlock(6);
            if (field.size() == 6) {
                const uint32_t size = field.toUShort(0U, false);
                const uint32_t offset = field.toUInt(2U, false);
                if (size > 0 && qint64(offset) + size < length)
                    message = int32_t(std::min<uint32_t>(size, kMessageMost));
            }
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

CTag_TagLib::CTag_TagLib(TagOwner *owner, TagLibFormat format, uint16_t kind)
    : CTag__(owner, kind)
{
    m_state.format = format;
    m_state.opened = format;
}

CTag_TagLib::~CTag_TagLib()
{
    m_state.file.reset();
}

TagLibFormat CTag_TagLib::format() const
{
    return m_state.opened;
}

TagLib::File *CTag_TagLib::file() const
{
    return m_state.file.get();
}

ReopenableStream *CTag_TagLib::stream() const
{
    return m_state.stream.get();
}

TagLibFormat CTag_TagLib::formatToOpen()
{
    return m_state.format;
}

bool CTag_TagLib::Open()
{
    CTag__::Open(); // resets the owner's properties and points us at the owner's path
    clearError();
    m_state.file.reset();
    m_state.stream = std::make_unique<ReopenableStream>(m_state.path);
    m_state.recordsWhole = {}; // a read of the file counts its records afresh
    m_opened = true;
    return openFileObject(true);
}

bool CTag_TagLib::ReadTagsAgain()
{
    if (!m_opened)
        return Open();
    clearError();
    m_state.file.reset();
    m_state.stream = std::make_unique<ReopenableStream>(m_state.path);
    m_state.recordsWhole = {};
    return openFileObject(false, false);
}

bool CTag_TagLib::openFileObject(bool copyProperties, bool readAudio)
{
    State &d = m_state;
    d.file.reset();
    d.kept = {};
    // Records found whole by an earlier parse of the same bytes need no second count.
    const FileStamp wholeBefore = d.recordsWhole;
    d.recordsWhole = {};
    const QString name = fileNameOf(d.path);
    QString problem;
    AudioInfo info;
    FileStructure::TagRecords inFile;
    bool walked = false;
    try {
        // A parse starts at the file's start (TagLib's RIFF classes start where the stream is,
        // which within a save is where its last write ended).
        d.stream->seek(0);
        d.opened = formatToOpen();
        d.stream->seek(0);
        d.file = makeFile(d.opened, d.stream.get(), readAudio);
        if (!d.file || !d.file->isOpen()) {
            problem = QStringLiteral("cannot open '%1'").arg(name);
        } else if (!d.file->isValid()) {
            problem =
                QStringLiteral("'%1' is not a valid %2 file").arg(name, QLatin1String(formatName(d.opened)));
        } else {
            if (readAudio) {
                info = audioInfo(*d.file);
                audioFigures(info.bitrate, info.length);
            }
            // A file without an audio stream is damaged or not of this type at all (tracker
            // modules have no sample rate of their own).
            if (readAudio && info.sampleRate <= 0 && !isModule(d.opened))
                problem =
                    QStringLiteral("'%1' holds no %2 audio").arg(name, QLatin1String(formatName(d.opened)));
            else if (!ReadTagInfo())
                problem = QStringLiteral("the tag of '%1' cannot be read").arg(name);
            else {
                if (isModule(d.opened))
                    moduleCommentRoom(*d.file, d.opened, d.stream->length(), d.commentNames,
                                      d.commentMessage);
                // From the descriptor the parse read through: the stamp is that of the bytes parsed.
                d.stamp = d.stream->stamp();
                d.kept = keptRecords();
                const Tags t = tags(false);
                // The same bytes as an earlier parse that counted every record kept (the stamp is
                // the same), and not a save's staged bytes: the records are not counted again,
                // except those of a comment, whose empty fields the back-end puts back.
                if (wholeBefore == d.stamp && d.stamp.inode != 0 && d.stream->readOnly() && !t.xiph)
                    walked = true;
                else
                    inFile = recordsThroughStream(d.stream->length(), &walked);
                if (t.xiph && !inFile.emptyFields.isEmpty()) {
                    TagFields::keepEmptyXiphFields(*t.xiph, inFile.emptyFields);
                    d.kept = keptRecords();
                }
            }
        }
    } catch (const std::exception &e) {
        problem = QStringLiteral("cannot read '%1': %2").arg(name, QString::fromLocal8Bit(e.what()));
    }
    if (!problem.isEmpty() && d.file && d.file->isOpen()) {
        // The library says only that it gave up: the size fields say why, where one is wrong.
        if (const QString fault = faultFound(); !fault.isEmpty())
            problem = QStringLiteral("cannot read '%1': %2").arg(name, fault);
    }
    d.stream->closeStream();
    if (!problem.isEmpty()) {
        d.file.reset();
        m_presence = 0;
        m_tagDamage.clear();
        m_tagDamageInId3v2 = false;
        return fail(problem);
    }
    // A record the parse dropped would go with the next save: the file shows as damaged now,
    // and its saves are refused.
    const QString lost = FileStructure::recordsLost(inFile, d.kept);
    // Not of a save's staged bytes (the read-back's parse): the stamp there is the file's before it.
    if (walked && lost.isEmpty() && d.stream->readOnly())
        d.recordsWhole = d.stamp;
    m_tagDamage = lost.isEmpty() ? QString() : QStringLiteral("'%1': %2").arg(name, lost);
    m_tagDamageInId3v2 = !lost.isEmpty() && inFile.problemInId3v2;
    if (m_owner)
        m_owner->setTagFlag(TagOwner::FlagTagDamaged, !lost.isEmpty());
    if (copyProperties && m_owner) {
        m_owner->m_BitRate = info.bitrate;
        m_owner->m_Length = info.length;
        m_owner->m_SampleRate = info.sampleRate;
        m_owner->m_ChannelMode = info.channels < 2 ? 4 : 1; // Mono, Stereo
    }
    return true;
}

bool CTag_TagLib::Save()
{
    return writeFile(&CTag_TagLib::SaveFile);
}

bool CTag_TagLib::RemoveTag()
{
    return writeFile(&CTag_TagLib::saveAndStrip);
}

bool CTag_TagLib::saveAndStrip()
{
    switch (StripTags()) {
    case Strip::SaveNext:
        return SaveFile();
    case Strip::Written:
        return true;
    case Strip::Failed:
        break;
    }
    return false;
}

bool CTag_TagLib::writeFile(bool (CTag_TagLib::*write)())
{
    clearError();
    State &d = m_state;
    const QString name = fileNameOf(d.path);
    // Whatever follows, no stamp of an earlier save stands for this one.
    if (d.stream)
        d.stream->forgetLastWrite();
    if (!ensureParsed())
        return fail(QStringLiteral("cannot save '%1': it has not been read").arg(name));
    if (const auto *dsd = dynamic_cast<const DsdFileBase *>(d.file.get())) {
        if (const QString problem = dsd->structureProblem(); !problem.isEmpty())
            return fail(
                QStringLiteral("cannot save '%1': %2; the file was left as it is").arg(name, problem));
    }
    // The checks run on the descriptor the save writes through, before anything is written: the
    // file they pass is the file written, and no other open or path look-up is needed.
    bool changed = false;
    bool readBack = false;
    bool checkedOnTag = false;
    QString problem;
    QString refusal;
    QString why;
    const auto written = d.stream->writeThrough(
        [&] {
            if (d.stream->stamp() != d.stamp) {
                changed = true;
                return false;
            }
            ReopenableStream &s = *d.stream;
            const auto read = [&s](qint64 pos, qint64 n) { return s.bytesAt(pos, n); };
            // The bytes are those the parse counted the records in (the stamp is the same): they
            // were found whole then, and only the size fields are read again.
            problem = d.recordsWhole == d.stamp && d.stamp.inode != 0
                          ? FileStructure::sizeFieldsProblem(d.opened, s.length(), read)
                          : FileStructure::problemBeforeSave(d.opened, s.length(), read, d.kept);
            if (!problem.isEmpty())
                return false;
            applyWritePlan();
            if (!(this->*write)())
                return false;
            if (write != &CTag_TagLib::SaveFile || !hasSaveCheck())
                return true;
            // A write that failed is the save's reason, not what a parse of the rest finds.
            if (d.stream->writeFailed())
                return false;
            // The read-back, before anything reaches the file. Where the save's own parse reads as
            // the saved file would, the staged bytes of the tag the edits went to are read back and
            // checked, and that parse stays (see below).
            if (stateFollowsSave() && checkedOnStagedTag()) {
                checkedOnTag = true;
                return true;
            }
            // Otherwise, or where that read does not show every value: a parse of the whole file
            // as the save has made it (the stream reads the save's own bytes), which the check reads.
            readBack = true;
            if (!openFileObject(false, false)) {
                refusal = QStringLiteral("cannot save '%1': the file as saved would not read again (%2); "
                                         "the file was left as it is")
                              .arg(name, lastError());
                return false;
            }
            if (!checkSaved()) {
                refusal = lastError();
                return false;
            }
            return true;
        },
        &why);
    if (written == ReopenableStream::Written::NoAccess)
        return fail(QStringLiteral("cannot save '%1': no write access").arg(name));
    if (changed)
        return fail(QStringLiteral("cannot save '%1': it changed on disk since it was read").arg(name));
    if (!problem.isEmpty())
        return fail(QStringLiteral("cannot save '%1': %2; the file was left as it is").arg(name, problem));
    if (!refusal.isEmpty()) {
        // The parse is of bytes that never became the file.
        d.file.reset();
        return fail(refusal);
    }
    if (written == ReopenableStream::Written::Failed) {
        // The library's offsets may describe a write that never reached the disk: the next
        // operation parses the file as it is.
        d.file.reset();
        return fail(why.isEmpty() ? QStringLiteral("cannot save '%1'").arg(name)
                                  : QStringLiteral("cannot save '%1': %2").arg(name, why));
    }
    if (readBack) {
        // The parse the read-back made is of the bytes the file now holds.
        if (d.stream->writtenStamp().inode != 0)
            d.stamp = d.stream->writtenStamp();
        else
            d.file.reset();
        return true;
    }
    if (write == &CTag_TagLib::SaveFile && stateFollowsSave()) {
        // The library's file object describes what it wrote: the presence and the owner's flags
        // come from it. Where it also reads as the saved file would, it stays, stamped as the
        // save left the file; otherwise the next operation parses the file anew.
        const bool readsAsSaved = checkedOnTag || parseReadsAsSaved();
        ReadTagInfo();
        if (readsAsSaved && d.stream->writtenStamp().inode != 0) {
            d.stamp = d.stream->writtenStamp();
            d.kept = keptRecords();
            return true;
        }
        d.file.reset();
        return true;
    }
    // Read the file again, so that TagLib's offsets, the presence and the owner's flags all
    // describe what is on disk now.
    if (!openFileObject(false))
        return fail(QStringLiteral("'%1' was saved but cannot be read back: %2").arg(name, lastError()));
    return true;
}

QString CTag_TagLib::faultFound()
{
    try {
        ReopenableStream &s = *m_state.stream;
        const auto read = [&s](qint64 pos, qint64 n) { return s.bytesAt(pos, n); };
        return FileStructure::problemBeforeSave(m_state.opened, s.length(), read, {});
    } catch (const std::exception &) {
        return {};
    }
}

FileStructure::TagRecords CTag_TagLib::recordsThroughStream(qint64 size, bool *walked)
{
    *walked = false;
    // The stream is open from the parse: reading through it saves opening the file again (a
    // list reads thousands of files, and every system call counts).
    const FileStructure::TagRecords &kept = m_state.kept;
    const bool apeFormat = m_state.opened == TagLibFormat::Mpc || m_state.opened == TagLibFormat::Ape ||
                           m_state.opened == TagLibFormat::WavPack;
    // An APE tag TagLib did not read (its size runs past the file) is looked for all the same.
    if (kept.pictureBlocks < 0 && kept.commentFields < 0 && kept.apeItems < 0 && !apeFormat &&
        !FileStructure::walksLeadingId3v2(m_state.opened))
        return {}; // no tag whose records are counted (a WAV file, an Ogg file without a comment)
    ReopenableStream &s = *m_state.stream;
    const auto read = [&s](qint64 pos, qint64 n) { return s.bytesAt(pos, n); };
    *walked = true;
    return FileStructure::tagRecords(m_state.opened, size, read);
}

FileStructure::TagRecords CTag_TagLib::keptRecords()
{
    FileStructure::TagRecords kept;
    const Tags t = tags(false);
    if (t.flac)
        kept.pictureBlocks = int(t.flac->pictureList().size());
    if (t.xiph) // the pictures of the comment are fields of it too
        kept.commentFields = int(t.xiph->fieldCount());
    if (t.ape)
        kept.apeItems = int(t.ape->itemListMap().size());
    return kept;
}

bool CTag_TagLib::SaveFile()
{
    TagLib::File *f = m_state.file.get();
    const Tags t = tags(false);
    TagLib::ID3v2::Tag *id3 = t.id3v2;
    if (!id3)
        return f->save() && (!t.ape || ApeEmptyItems::writeAfterSave(*f, *t.ape));
    // Every container's ID3v2 tag is saved in the version that keeps its frames.
    const auto version = [&] {
        if (Id3SaveVersion::versionAsRead(*id3, m_state.id3Version) == 3)
            return TagLib::ID3v2::v3;
        Id3SaveVersion::prepareVersion4(*id3);
        return TagLib::ID3v2::v4;
    };
    switch (m_state.opened) {
    case TagLibFormat::Aiff:
        return static_cast<TagLib::RIFF::AIFF::File *>(f)->save(version());
    case TagLibFormat::Wav:
        return static_cast<TagLib::RIFF::WAV::File *>(f)->save(TagLib::RIFF::WAV::File::AllTags,
                                                               TagLib::File::StripOthers, version());
    case TagLibFormat::TrueAudio:
        return saveTrueAudio(*static_cast<TagLib::TrueAudio::File *>(f), version());
    default: // the DSD classes choose the version themselves
        return f->save();
    }
}

void CTag_TagLib::ReleaseFile()
{
    if (m_state.stream)
        m_state.stream->closeStream();
}

void CTag_TagLib::OnRenamed(const QString &newPath)
{
    m_state.path = newPath;
    if (m_state.stream)
        m_state.stream->setFileName(newPath);
}

CTag_TagLib::Tags CTag_TagLib::tags(bool create)
{
    Tags t;
    TagLib::File *f = m_state.file.get();
    if (!f)
        return t;
    switch (m_state.opened) {
    case TagLibFormat::TrueAudio: {
        auto *tta = static_cast<TagLib::TrueAudio::File *>(f);
        t.id3v2 = tta->ID3v2Tag(create);
        t.legacy = tta->ID3v1Tag(false);
        break;
    }
    case TagLibFormat::WavPack: {
        auto *wv = static_cast<TagLib::WavPack::File *>(f);
        t.ape = wv->APETag(create);
        t.legacy = wv->ID3v1Tag(false);
        break;
    }
    case TagLibFormat::Mp4:
        t.mp4 = static_cast<TagLib::MP4::File *>(f)->tag();
        break;
    case TagLibFormat::Aiff:
        t.id3v2 = static_cast<TagLib::RIFF::AIFF::File *>(f)->tag();
        break;
    case TagLibFormat::Wav: {
        auto *wav = static_cast<TagLib::RIFF::WAV::File *>(f);
        t.id3v2 = wav->ID3v2Tag();
        t.legacy = wav->hasInfoTag() ? wav->InfoTag() : nullptr;
        break;
    }
    case TagLibFormat::Dsf:
    case TagLibFormat::Dsdiff:
        t.id3v2 = static_cast<DsdFileBase *>(f)->ID3v2Tag();
        break;
    default:
        t.basic = f->tag();
        break;
    }
    return t;
}

bool CTag_TagLib::ReadTagInfo()
{
    m_presence = 0;
    TagLib::File *f = m_state.file.get();
    switch (m_state.opened) {
    case TagLibFormat::TrueAudio: {
        auto *tta = static_cast<TagLib::TrueAudio::File *>(f);
        m_presence |= (tta->hasID3v2Tag() ? PresenceId3v2 : 0) | (tta->hasID3v1Tag() ? PresenceId3v1 : 0);
        break;
    }
    case TagLibFormat::WavPack: {
        auto *wv = static_cast<TagLib::WavPack::File *>(f);
        m_presence |= (wv->hasAPETag() ? PresenceApe : 0) | (wv->hasID3v1Tag() ? PresenceId3v1 : 0);
        break;
    }
    case TagLibFormat::Mp4:
        m_presence |= static_cast<TagLib::MP4::File *>(f)->hasMP4Tag() ? PresenceMp4 : 0;
        break;
    case TagLibFormat::Aiff:
        m_presence |= static_cast<TagLib::RIFF::AIFF::File *>(f)->hasID3v2Tag() ? PresenceId3v2 : 0;
        break;
    case TagLibFormat::Wav:
        m_presence |= static_cast<TagLib::RIFF::WAV::File *>(f)->hasID3v2Tag() ? PresenceId3v2 : 0;
        break;
    case TagLibFormat::Dsf:
    case TagLibFormat::Dsdiff:
        m_presence |= static_cast<DsdFileBase *>(f)->hasID3v2Tag() ? PresenceId3v2 : 0;
        break;
    default:
        break;
    }
    // Taken before anything renders the tag, which sets its header to the version rendered.
    const TagLib::ID3v2::Tag *id3 = (m_presence & PresenceId3v2) ? tags(false).id3v2 : nullptr;
    m_state.id3Version = id3 ? int(id3->header()->majorVersion()) : 0;
    updateOwnerFlags();
    return true;
}

CTag_TagLib::Strip CTag_TagLib::StripTags()
{
    TagLib::File *f = m_state.file.get();
    switch (m_state.opened) {
    case TagLibFormat::TrueAudio:
        static_cast<TagLib::TrueAudio::File *>(f)->strip();
        return Strip::SaveNext;
    case TagLibFormat::WavPack:
        static_cast<TagLib::WavPack::File *>(f)->strip();
        return Strip::SaveNext;
    case TagLibFormat::Mp4:
        // Writes at once, and leaves the parsed atoms stale for a save after it.
        return static_cast<TagLib::MP4::File *>(f)->strip() ? Strip::Written : Strip::Failed;
    case TagLibFormat::Wav:
        // Removes the tag chunks at once.
        static_cast<TagLib::RIFF::WAV::File *>(f)->strip();
        return Strip::Written;
    case TagLibFormat::Aiff: {
        // An AIFF file saved with an empty tag loses its "ID3 " chunk.
        TagLib::ID3v2::Tag *tag = static_cast<TagLib::RIFF::AIFF::File *>(f)->tag();
        // Plain pointers: a copy of TagLib's own (deleting) list would delete the frames twice.
        const TagLib::ID3v2::FrameList &list = tag->frameList();
        const std::vector<TagLib::ID3v2::Frame *> frames(list.begin(), list.end());
        for (TagLib::ID3v2::Frame *frame : frames)
            tag->removeFrame(frame, true);
        return Strip::SaveNext;
    }
    case TagLibFormat::Dsf:
    case TagLibFormat::Dsdiff:
        static_cast<DsdFileBase *>(f)->strip();
        return Strip::SaveNext;
    default:
        // A module's tag is its title and its sample names.
        for (int row = FieldTrack; row <= FieldComment; ++row)
            SetField(row, QString());
        return Strip::SaveNext;
    }
}

bool CTag_TagLib::ensureParsed()
{
    // The parsed file is dropped between the media file's operations to keep a large list
    // small; the next operation parses it again, from the file as it is now.
    if (m_state.file)
        return true;
    if (!m_state.stream) {
        if (!m_opened)
            return false;
        m_state.stream = std::make_unique<ReopenableStream>(m_state.path);
    }
    return openFileObject(false);
}

FileStamp CTag_TagLib::WrittenStamp() const
{
    return m_state.stream ? m_state.stream->writtenStamp() : FileStamp();
}

FileStamp CTag_TagLib::StampBeforeWrite() const
{
    return m_state.stream ? m_state.stream->openedForWriting() : FileStamp();
}

void CTag_TagLib::DropParsedFile()
{
    m_state.file.reset(); // goes before the stream it reads through
    m_state.stream.reset();
}

bool CTag_TagLib::passesCheckOnFrames(const TagLib::ID3v2::Tag &frames)
{
    struct Reading {
        State &d;
        ~Reading() { d.checkedFrames = nullptr; }
    } reading{m_state};
    m_state.checkedFrames = &frames;
    return passesSaveCheck();
}

bool CTag_TagLib::GetField(int row, QString &value)
{
    value.clear();
    // Within a save's check of its staged frames: those frames alone. A row they do not show is
    // not shown, and the check then reads the whole file as staged.
    if (m_state.checkedFrames)
        return TagFields::getId3(*m_state.checkedFrames, row, value);
    if (!ensureParsed())
        return false;
    const Tags t = tags(false);
    if (t.xiph && TagFields::getXiph(*t.xiph, row, value))
        return true;
    if (t.mp4 && TagFields::getMp4(*t.mp4, row, value))
        return true;
    if (t.id3v2 && TagFields::getId3(*t.id3v2, row, value))
        return true;
    if (t.ape && TagFields::getApe(*t.ape, row, value))
        return true;
    if (t.basic && TagFields::getBasic(*t.basic, row, value))
        return true;
    return t.legacy && TagFields::getBasic(*t.legacy, row, value);
}

bool CTag_TagLib::SetField(int row, const QString &value)
{
    if (!ensureParsed())
        return fail(QStringLiteral("'%1' has not been read").arg(fileNameOf(m_state.path)));
    const Tags t = tags(true);
    bool stored = false;
    if (t.xiph) {
        stored = TagFields::setXiph(*t.xiph, row, value);
    } else if (t.mp4) {
        stored = TagFields::setMp4(*t.mp4, row, value);
    } else if (t.id3v2) {
        stored = TagFields::setId3(*t.id3v2, row, value);
        // An APE tag kept beside the ID3v2 tag must not go on showing an old value; keys it
        // does not have are not added to it.
        QString old;
        if (t.ape && TagFields::getApe(*t.ape, row, old))
            TagFields::setApe(*t.ape, row, value);
    } else if (t.ape) {
        stored = TagFields::setApe(*t.ape, row, value);
    } else if (t.basic) {
        stored = TagFields::setBasic(*t.basic, row, value);
    }
    if (t.legacy && row >= FieldTrack && row <= FieldComment)
        TagFields::setBasic(*t.legacy, row, value);
    return stored;
}

QByteArray CTag_TagLib::pictureBytes()
{
    if (!ensureParsed())
        return {};
    const Tags t = tags(false);
    QByteArray bytes;
    if (t.flac)
        bytes = TagPictures::firstFlac(*t.flac);
    if (bytes.isEmpty() && t.xiph)
        bytes = TagPictures::firstXiph(*t.xiph);
    if (bytes.isEmpty() && t.mp4)
        bytes = TagPictures::firstMp4(*t.mp4);
    if (bytes.isEmpty() && t.id3v2)
        bytes = TagPictures::firstId3(*t.id3v2);
    if (bytes.isEmpty() && t.ape)
        bytes = TagPictures::firstApe(*t.ape);
    return bytes;
}

CSmartBuffer CTag_TagLib::GetPicture()
{
    const QByteArray bytes = pictureBytes();
    if (bytes.isEmpty())
        return {};
    CSmartBuffer picture(static_cast<uint32_t>(bytes.size()));
    std::memcpy(picture.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    return picture;
}

bool CTag_TagLib::CanHoldPicture() const
{
    // Tracker modules carry a title and a comment, nothing more.
    switch (format()) {
    case TagLibFormat::Mod:
    case TagLibFormat::S3m:
    case TagLibFormat::It:
    case TagLibFormat::Xm:
        return false;
    default:
        return true;
    }
}

QString CTag_TagLib::fieldRefusalOf(TagLibFormat format, int row)
{
    if (row <= 0 || row >= kFieldCount)
        return QString();
    // The main tag's kind follows from the format alone (see tags()), so no read is needed.
    const FieldDef &field = g_Fields[row];
    switch (format) {
    case TagLibFormat::Flac:
    case TagLibFormat::Ogg:
    case TagLibFormat::OggVorbis:
    case TagLibFormat::OggOpus:
    case TagLibFormat::OggSpeex:
    case TagLibFormat::OggFlac:
        return field.VorbisKey ? QString() : QStringLiteral("its Xiph comment has no field for it");
    case TagLibFormat::Mpc:
    case TagLibFormat::Ape:
    case TagLibFormat::WavPack:
        return field.ApeKey ? QString() : QStringLiteral("its APE tag has no item for it");
    case TagLibFormat::Mp4:
        return field.Mp4Item ? QString() : QStringLiteral("its MP4 tag has no item for it");
    case TagLibFormat::Mod:
    case TagLibFormat::S3m:
    case TagLibFormat::It:
    case TagLibFormat::Xm:
        // TagLib's module tag has a place for a title and the sample names alone.
        return row == FieldTitle || row == FieldComment
                   ? QString()
                   : QStringLiteral("a tracker module keeps only a title and a comment");
    case TagLibFormat::Mpeg:
    case TagLibFormat::TrueAudio:
    case TagLibFormat::Aiff:
    case TagLibFormat::Wav:
    case TagLibFormat::Dsf:
    case TagLibFormat::Dsdiff:
        return field.Id3Frame ? QString() : QStringLiteral("its ID3v2 tag has no frame for it");
    }
    return QString();
}

QString CTag_TagLib::FieldRefusal(int row) const
{
    return fieldRefusalOf(m_state.format, row);
}

ValueRules CTag_TagLib::valueRules() const
{
    ValueRules rules{&tagLibValueRefusal, int(m_state.format)};
    rules.commentNames = m_state.commentNames;
    rules.commentMessage = m_state.commentMessage;
    return rules;
}

bool CTag_TagLib::SetPicture(const CSmartBuffer &picture, const QString &mimeType)
{
    const QString name = fileNameOf(m_state.path);
    if (!ensureParsed())
        return fail(QStringLiteral("'%1' has not been read").arg(name));
    const QByteArray bytes = picture.isEmpty() ? QByteArray()
                                               : QByteArray(reinterpret_cast<const char *>(picture.data()),
                                                            static_cast<qsizetype>(picture.size()));
    const Tags t = tags(true);
    if (t.flac) {
        TagPictures::replaceFlac(*t.flac, bytes, mimeType);
        if (t.xiph) // pictures kept in the comment would outlive the replaced blocks
            TagPictures::replaceXiph(*t.xiph, QByteArray(), QString());
    } else if (t.xiph) {
        TagPictures::replaceXiph(*t.xiph, bytes, mimeType);
    } else if (t.mp4) {
        TagPictures::replaceMp4(*t.mp4, bytes, mimeType);
    } else if (t.id3v2) {
        TagPictures::replaceId3(*t.id3v2, bytes, mimeType);
        if (t.ape)
            TagPictures::replaceApe(*t.ape, QByteArray(), QString());
    } else if (t.ape) {
        TagPictures::replaceApe(*t.ape, bytes, mimeType);
    } else {
        return fail(QStringLiteral("'%1' cannot hold a picture").arg(name));
    }
    return true;
}

void CTag_TagLib::updateOwnerFlags()
{
    if (!m_owner)
        return;
    QString lyrics;
    GetField(FieldLyrics, lyrics);
    m_owner->setTagFlag(TagOwner::FlagHasLyrics, !lyrics.isEmpty());
    m_owner->setTagFlag(TagOwner::FlagHasPicture, !pictureBytes().isEmpty());
}
