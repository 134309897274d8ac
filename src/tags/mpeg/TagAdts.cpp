#include "TagAdts.h"

#include "fields/Fields.h"
#include "tags/FileStamp.h"
#include "tags/TagFields.h"
#include "tags/ffmpeg/FfmpegProbe.h"
#include "tags/id3/Id3FrameFactory.h"
#include "tags/id3/Id3SaveVersion.h"
#include "tags/taglib/ReopenableStream.h"
#include "tags/taglib/TagPictures.h"

#include <QFileInfo>

#include <cstring>
#include <exception>

#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/tfile.h>

namespace {

const QString kLeftAsItIs = QStringLiteral("; the file was left as it is");

// An ADTS stream with an optional ID3v2 tag in front: the tag is replaced in place when the new
// one fits the old one's room (TagLib pads it to that size), else the stream moves.
class AdtsFile final : public TagLib::File {
public:
    explicit AdtsFile(TagLib::IOStream *stream)
        : TagLib::File(stream)
    {
        read();
    }

    TagLib::Tag *tag() const override { return m_tag.get(); }
    TagLib::ID3v2::Tag *id3() const { return m_tag.get(); }
    TagLib::AudioProperties *audioProperties() const override { return nullptr; }
    bool hasTagOnDisk() const { return m_tagSize > 0; }
    // Id3SaveVersion::keepsVersion4 of the tag on disk (as read or last saved).
    bool keepsVersion4() const { return m_keepsVersion4; }
    const QString &problem() const { return m_problem; }
    void strip() { m_tag = std::make_unique<TagLib::ID3v2::Tag>(); }

    bool save() override
    {
        if (readOnly())
            return false;
        if (m_tag->frameList().isEmpty()) { // nothing to keep: the tag goes
            if (m_tagSize > 0)
                removeBlock(0, static_cast<unsigned long>(m_tagSize));
            m_tagSize = 0;
            m_versionOnDisk = 0;
            m_keepsVersion4 = false;
            return true;
        }
        const int version = Id3SaveVersion::versionToSave(*m_tag, m_versionOnDisk, m_keepsVersion4);
        if (version == 4)
            Id3SaveVersion::prepareVersion4(*m_tag);
        const TagLib::ByteVector data = m_tag->render(version == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3);
        insert(data, 0, static_cast<unsigned long>(m_tagSize));
        m_tagSize = data.size();
        m_versionOnDisk = version;
        m_keepsVersion4 = version == 4;
        return true;
    }

private:
    void read()
    {
        m_tag = std::make_unique<TagLib::ID3v2::Tag>();
        seek(0);
        if (readBlock(3) != TagLib::ID3v2::Header::fileIdentifier())
            return;
        auto parsed = std::make_unique<TagLib::ID3v2::Tag>(this, 0, Id3FrameFactory::instance());
        Id3FrameFactory::restoreIds(*parsed);
        const long long size = parsed->header()->completeTagSize();
        if (size > length())
            m_problem = QStringLiteral("its ID3v2 tag claims more bytes than the file has");
        m_versionOnDisk = int(parsed->header()->majorVersion());
        m_keepsVersion4 = Id3SaveVersion::keepsVersion4(*parsed, m_versionOnDisk);
        m_tag = std::move(parsed);
        m_tagSize = size;
    }

    std::unique_ptr<TagLib::ID3v2::Tag> m_tag;
    long long m_tagSize = 0; // the tag's bytes on disk, 0 without one
    int m_versionOnDisk = 0; // of the tag on disk (as read or last saved); 0 without one
    bool m_keepsVersion4 = false;
    QString m_problem;
};

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString adtsValueRefusal(const ValueRules &rules, int row, const QString &value, QString *kept)
{
    if (QString why = TagFields::id3v23Refusal(row, rules.keepsVersion4); !why.isEmpty())
        return why;
    return TagFields::id3ValueRefusal(row, value, rules.keepsVersion4, kept);
}

} // namespace

struct CTag_Adts::Impl {
    QString path;
    // Declared before the file object, which reads through it and must go first.
    std::unique_ptr<ReopenableStream> stream;
    std::unique_ptr<AdtsFile> file;
    FileStamp stamp;
    bool opened = false;        // the last Open succeeded: a dropped parse may be made again
    bool keepsVersion4 = false; // Id3SaveVersion::keepsVersion4, known while the parse is dropped
};

CTag_Adts::CTag_Adts(TagOwner *owner)
    : CTag__(owner, TagKindId3v2)
    , m_impl(std::make_unique<Impl>())
{}

CTag_Adts::~CTag_Adts()
{
    m_impl->file.reset();
}

void CTag_Adts::OnRenamed(const QString &newPath)
{
    m_impl->path = newPath;
    if (m_impl->stream)
        m_impl->stream->setFileName(newPath);
}

void CTag_Adts::ReleaseFile()
{
    if (m_impl->stream)
        m_impl->stream->closeStream();
}

void CTag_Adts::DropParsedFile()
{
    m_impl->file.reset(); // goes before the stream it reads through
    m_impl->stream.reset();
}

bool CTag_Adts::Open()
{
    CTag__::Open(); // resets the owner's properties and points us at the owner's path
    clearError();
    m_impl->file.reset();
    m_impl->opened = false;
    ProbedAudio audio;
    QString why;
    if (!probeAudio(m_impl->path, ProbeFormat::Adts, audio, &why))
        return fail(
            QStringLiteral("'%1' is not an AAC file that can be read: %2").arg(nameOf(m_impl->path), why));
    if (m_owner) {
        m_owner->m_SampleRate = audio.sampleRate;
        m_owner->m_Length = audio.lengthSeconds;
        m_owner->m_BitRate = audio.bitrateKbps;
        m_owner->m_ChannelMode = audio.channels < 2 ? 4 : 1; // Mono, Stereo
    }
    m_impl->stream = std::make_unique<ReopenableStream>(m_impl->path);
    m_impl->opened = openFileObject(); // only an AAC stream may get a tag written in front
    return m_impl->opened;
}

bool CTag_Adts::ensureParsed()
{
    if (m_impl->file)
        return true;
    if (!m_impl->opened)
        return false;
    if (!m_impl->stream)
        m_impl->stream = std::make_unique<ReopenableStream>(m_impl->path);
    m_impl->opened = openFileObject(); // only an AAC stream may get a tag written in front
    return m_impl->opened;
}

bool CTag_Adts::openFileObject()
{
    Impl &d = *m_impl;
    d.file.reset();
    QString problem;
    try {
        d.file = std::make_unique<AdtsFile>(d.stream.get());
        if (!d.file->isOpen())
            problem = QStringLiteral("cannot open '%1'").arg(nameOf(d.path));
    } catch (const std::exception &e) {
        problem =
            QStringLiteral("cannot read '%1': %2").arg(nameOf(d.path), QString::fromLocal8Bit(e.what()));
    }
    // From the descriptor the parse read through: the stamp is that of the bytes parsed.
    if (problem.isEmpty())
        d.stamp = d.stream->stamp();
    d.stream->closeStream();
    if (!problem.isEmpty()) {
        d.file.reset();
        m_presence = 0;
        return fail(problem);
    }
    readTagInfo();
    return true;
}

void CTag_Adts::readTagInfo()
{
    const AdtsFile &f = *m_impl->file;
    m_presence = f.hasTagOnDisk() ? PresenceId3v2 : 0;
    m_impl->keepsVersion4 = f.hasTagOnDisk() && f.keepsVersion4();
    if (!m_owner)
        return;
    QString lyrics;
    m_owner->setTagFlag(TagOwner::FlagHasLyrics, TagFields::getId3(*f.id3(), FieldLyrics, lyrics));
    m_owner->setTagFlag(TagOwner::FlagHasPicture, !TagPictures::firstId3(*f.id3()).isEmpty());
}

bool CTag_Adts::write(bool strip)
{
    clearError();
    Impl &d = *m_impl;
    const QString name = nameOf(d.path);
    if (!ensureParsed())
        return fail(QStringLiteral("cannot save '%1': it has not been read").arg(name));
    if (!d.file->problem().isEmpty())
        return fail(QStringLiteral("cannot save '%1': %2").arg(name, d.file->problem()) + kLeftAsItIs);
    // The check runs on the descriptor the save writes through: the file it passes is the file
    // written.
    bool changed = false;
    QString refusal;
    QString why;
    const auto written = d.stream->writeThrough(
        [&] {
            if (d.stream->stamp() != d.stamp) {
                changed = true;
                return false;
            }
            if (strip)
                d.file->strip();
            else
                applyWritePlan();
            if (!d.file->save())
                return false;
            if (strip || !hasSaveCheck())
                return true;
            // A write that failed is the save's reason, not what a parse of the rest finds.
            if (d.stream->writeFailed())
                return false;
            // The read-back, before anything reaches the file: a parse of the file as the save
            // has made it (the stream reads the save's own bytes), which the check reads.
            if (!openFileObject()) {
                refusal = QStringLiteral("cannot save '%1': the file as saved would not read again (%2)")
                              .arg(name, lastError()) +
                          kLeftAsItIs;
                return false;
            }
            if (!checkSaved()) {
                refusal = lastError();
                return false;
            }
            return true;
        },
        &why);
    if (!refusal.isEmpty()) {
        d.file.reset(); // a parse of bytes that never became the file
        return fail(refusal);
    }
    if (written == ReopenableStream::Written::NoAccess)
        return fail(QStringLiteral("cannot save '%1': no write access").arg(name));
    if (changed)
        return fail(QStringLiteral("cannot save '%1': it changed on disk since it was read").arg(name) +
                    kLeftAsItIs);
    if (written == ReopenableStream::Written::Failed) {
        // The file object may describe a write that never reached the disk: the next operation
        // parses the file as it is.
        d.file.reset();
        return fail(why.isEmpty() ? QStringLiteral("cannot save '%1'").arg(name)
                                  : QStringLiteral("cannot save '%1': %2").arg(name, why));
    }
    // The file object describes what it wrote: the presence and the owner's flags come from it,
    // and the next operation parses the file anew (with its new stamp).
    readTagInfo();
    d.file.reset();
    return true;
}

bool CTag_Adts::Save()
{
    return write(false);
}

bool CTag_Adts::RemoveTag()
{
    return write(true);
}

CSmartBuffer CTag_Adts::GetPicture()
{
    if (!ensureParsed())
        return {};
    const QByteArray bytes = TagPictures::firstId3(*m_impl->file->id3());
    if (bytes.isEmpty())
        return {};
    CSmartBuffer picture(uint32_t(bytes.size()));
    std::memcpy(picture.data(), bytes.constData(), size_t(bytes.size()));
    return picture;
}

bool CTag_Adts::SetPicture(const CSmartBuffer &picture, const QString &mimeType)
{
    if (!ensureParsed())
        return fail(QStringLiteral("'%1' has not been read").arg(nameOf(m_impl->path)));
    const QByteArray bytes = picture.isEmpty() ? QByteArray()
                                               : QByteArray(reinterpret_cast<const char *>(picture.data()),
                                                            qsizetype(picture.size()));
    TagPictures::replaceId3(*m_impl->file->id3(), bytes, mimeType);
    return true;
}

bool CTag_Adts::GetField(int row, QString &value)
{
    value.clear();
    return ensureParsed() && TagFields::getId3(*m_impl->file->id3(), row, value);
}

QString CTag_Adts::FieldRefusal(int row) const
{
    return TagFields::id3v23Refusal(row, m_impl->keepsVersion4);
}

ValueRules CTag_Adts::valueRules() const
{
    ValueRules rules{&adtsValueRefusal};
    rules.keepsVersion4 = m_impl->keepsVersion4;
    return rules;
}

bool CTag_Adts::SetField(int row, const QString &value)
{
    if (!ensureParsed())
        return fail(QStringLiteral("'%1' has not been read").arg(nameOf(m_impl->path)));
    return TagFields::setId3(*m_impl->file->id3(), row, value);
}
