#include "TagMp4.h"

#include "Mp4Atoms.h"
#include "Mp4Items.h"
#include "Mp4Properties.h"
#include "Mp4Writer.h"
#include "fields/Fields.h"
#include "tags/FileStamp.h"
#include "tags/ValueShapes.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

const char *itemOf(int row)
{
    return row > 0 && row < kFieldCount ? g_Fields[row].Mp4Item : nullptr;
}

const QString kLeftAsItIs = QStringLiteral("; the file was left as it is");

QString mp4FieldRefusal(int row)
{
    if (row <= 0 || row >= kFieldCount || itemOf(row))
        return QString();
    return QStringLiteral("its MP4 tag has no item for it");
}

QString mp4ValueRefusal(const ValueRules &, int row, const QString &value, QString *)
{
    if (QString why = mp4FieldRefusal(row); !why.isEmpty())
        return why;
    // The number items would keep a text's leading number, or nothing: the old value would go.
    return ValueShapes::mp4NumberRefusal(itemOf(row), value);
}

} // namespace

struct CTag_MP4::Impl {
    QString path; // where OnRenamed last put the file; the owner's path wins when there is one
    std::unique_ptr<Mp4Handle> handle; // with the stamp of the file it was read from
    bool opened = false;               // the last Open succeeded: a dropped parse may be made again
};

CTag_MP4::CTag_MP4(TagOwner *owner)
    : CTag__(owner, TagKindMp4)
    , m_impl(std::make_unique<Impl>())
{}

CTag_MP4::~CTag_MP4() = default;

QString CTag_MP4::path() const
{
    return m_owner ? m_owner->tagPath() : m_impl->path;
}

void CTag_MP4::OnRenamed(const QString &newPath)
{
    m_impl->path = newPath;
}

bool CTag_MP4::parse()
{
    const QString file = path();
    QString why;
    m_impl->handle = MP4ReadAndClose(file, &why);
    if (!m_impl->handle)
        return fail(QStringLiteral("'%1' is not an MP4 file that can be read: %2")
                        .arg(QFileInfo(file).fileName(), why));
    return true;
}

bool CTag_MP4::ensureParsed()
{
    if (m_impl->handle)
        return true;
    return m_impl->opened && parse();
}

void CTag_MP4::DropParsedFile()
{
    m_impl->handle.reset();
}

void CTag_MP4::readTagInfo()
{
    const Mp4Handle &h = *m_impl->handle;
    m_presence = MP4HasMetadata(h) ? PresenceMp4 : 0;
    if (!m_owner)
        return;
    QString lyrics;
    m_owner->setTagFlag(TagOwner::FlagHasLyrics, MP4GetItemText(h, g_Fields[FieldLyrics].Mp4Item, lyrics));
    m_owner->setTagFlag(TagOwner::FlagHasPicture, !MP4GetMetadataCoverArt(h).isEmpty());
}

bool CTag_MP4::Open()
{
    CTag__::Open(); // resets the owner's properties and the presence
    clearError();
    m_impl->handle.reset();
    m_impl->opened = parse();
    if (!m_impl->opened)
        return false;
    const Mp4AudioInfo info = MP4ReadAudioInfo(m_impl->handle->moov);
    if (m_owner) {
        // The audio track's own rate: the movie's time scale (often 600 or 1000) is no rate.
        m_owner->m_SampleRate = int32_t(info.sampleRate);
        if (info.timeScale != 0)
            m_owner->m_Length = int32_t(info.duration / info.timeScale);
        if (info.hasAudio) {
            m_owner->m_ChannelMode = info.channels < 2 ? 4 : 1; // Mono, Stereo
            m_owner->m_BitRate = int32_t(info.bitrate / 1000);
        }
    }
    readTagInfo();
    // Said at the read, and the saves refused (below): the values the window does not show are
    // still in the file.
    const QString &problem = m_impl->handle->tagProblem;
    m_tagDamage =
        problem.isEmpty() ? QString() : QStringLiteral("'%1': %2").arg(QFileInfo(path()).fileName(), problem);
    if (m_owner)
        m_owner->setTagFlag(TagOwner::FlagTagDamaged, !problem.isEmpty());
    return true;
}

bool CTag_MP4::Save()
{
    clearError();
    const QString file = path();
    const QString name = QFileInfo(file).fileName();
    if (!ensureParsed())
        return fail(QStringLiteral("cannot save '%1': it has not been read").arg(name));
    if (const QString &problem = m_impl->handle->tagProblem; !problem.isEmpty())
        return fail(QStringLiteral("cannot save '%1': %2").arg(name, problem) + kLeftAsItIs);
    // The writer compares the stamp on the descriptor it writes through: the file it passes is
    // the file written.
    applyWritePlan();
    // The read-back: the "moov" atom about to be written, parsed as a read of the file would
    // parse it, is what the check reads before the file is touched.
    bool refused = false;
    const auto readBack = [&](const QByteArray &moov, QString *reason) {
        auto saved = std::make_unique<Mp4Handle>();
        QString tagProblem;
        if (!MP4ParseMoov(moov, saved->moov, &tagProblem) || !tagProblem.isEmpty()) {
            *reason =
                QStringLiteral("cannot save '%1': its tag as saved would not read again%2")
                    .arg(name, tagProblem.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(tagProblem)) +
                kLeftAsItIs;
            refused = true;
            return false;
        }
        std::swap(m_impl->handle, saved);
        const bool kept = checkSaved();
        std::swap(m_impl->handle, saved);
        if (!kept) {
            *reason = lastError();
            refused = true;
        }
        return kept;
    };
    QString why;
    bool touched = false;
    if (!MP4WriteInPlace(*m_impl->handle, file, &why, &touched,
                         hasSaveCheck() ? Mp4ReadBack(readBack) : Mp4ReadBack())) {
        if (refused)
            return fail(why);
        // The tree keeps what was set, so the values still read as set.
        return fail(QStringLiteral("cannot save '%1': %2").arg(name, why) +
                    (touched ? QString() : kLeftAsItIs));
    }
    // The tree describes what was written: the presence and the owner's flags come from it, and
    // the next operation parses the file anew (atom places and stamp).
    readTagInfo();
    m_impl->handle.reset();
    return true;
}

bool CTag_MP4::RemoveTag()
{
    if (!m_impl->opened)
        return true;
    if (!ensureParsed())
        return false;
    MP4MetadataDelete(*m_impl->handle);
    return Save();
}

QString CTag_MP4::GetInfoText()
{
    if (!ensureParsed())
        return {};
    const Mp4AudioInfo info = MP4ReadAudioInfo(m_impl->handle->moov);
    return info.format.isEmpty() ? QString() : QStringLiteral("Audio Format: ") + info.format;
}

CSmartBuffer CTag_MP4::GetPicture()
{
    if (!ensureParsed())
        return {};
    const QByteArray bytes = MP4GetMetadataCoverArt(*m_impl->handle);
    if (bytes.isEmpty())
        return {};
    CSmartBuffer picture(uint32_t(bytes.size()));
    std::memcpy(picture.data(), bytes.constData(), size_t(bytes.size()));
    return picture;
}

bool CTag_MP4::SetPicture(const CSmartBuffer &picture, const QString & /*mimeType: the bytes tell*/)
{
    if (!ensureParsed())
        return false;
    if (picture.isEmpty()) {
        MP4DeleteMetadataCoverArt(*m_impl->handle);
        return true;
    }
    const QByteArray bytes(reinterpret_cast<const char *>(picture.data()), qsizetype(picture.size()));
    return MP4SetMetadataCoverArt(*m_impl->handle, bytes);
}

QString CTag_MP4::FieldRefusal(int row) const
{
    return mp4FieldRefusal(row);
}

ValueRules CTag_MP4::valueRules() const
{
    return {&mp4ValueRefusal};
}

bool CTag_MP4::GetField(int row, QString &value)
{
    value.clear();
    const char *item = itemOf(row);
    if (!item || !ensureParsed())
        return false;
    if (MP4GetItemText(*m_impl->handle, item, value))
        return true;
    return row == FieldGenre && MP4GetItemText(*m_impl->handle, "gnre", value);
}

bool CTag_MP4::SetField(int row, const QString &value)
{
    const char *item = itemOf(row);
    if (!item || !ensureParsed())
        return false;
    Mp4Handle &h = *m_impl->handle;
    // A genre number left beside the new genre text would go on showing the old genre.
    const bool genreNumber = row == FieldGenre && MP4DeleteItem(h, "gnre");
    if (value.isEmpty())
        return MP4DeleteItem(h, item) || genreNumber;
    return MP4SetItemText(h, item, value);
}
