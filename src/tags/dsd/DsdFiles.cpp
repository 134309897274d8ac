/*
 * Parses Sony DSF and Philips DSDIFF containers for TagLib. Each subclass constructor calls
 * read(), which checks the headers, fills DsdAudioProperties, finds the ID3v2 block and hands it
 * to DsdFileBase::readTag; any size that does not fit the file leaves a reason in m_problem.
 * save() refuses while m_problem is set, renders through renderTag, and rewrites only the tag's
 * bytes and the container's size fields. It then updates m_tagOffset and m_tagSize so that a later
 * save lands in the same place.
 */
#include "DsdFiles.h"

#include "tags/id3/Id3FrameFactory.h"
#include "tags/id3/Id3SaveVersion.h"

#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>

namespace {

// A DSDIFF file is a flat list of chunks; real files hold a dozen. The cap only bounds the walk
// over a damaged file whose sizes are all tiny.
constexpr int kMaxChunks = 100000;

const QString kClaimsTooMuch = QStringLiteral("its size fields claim more bytes than the file has");

// toLongLong is signed; the cast turns a value with its top bit set into a huge unsigned number,
// so it fails the size checks against the file length instead of passing as a negative one.
uint64_t u64(const TagLib::ByteVector &data, unsigned int offset, bool bigEndian)
{
    return static_cast<uint64_t>(data.toLongLong(offset, bigEndian));
}

uint32_t u32(const TagLib::ByteVector &data, unsigned int offset, bool bigEndian)
{
    return data.toUInt(offset, bigEndian);
}

} // namespace

// Length truncates to whole seconds: 8467200000 samples at 2822400 Hz give 3000 s.
void DsdAudioProperties::set(int channels, int sampleRate, uint64_t samplesPerChannel)
{
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_lengthSeconds =
        sampleRate > 0 ? static_cast<int>(samplesPerChannel / static_cast<uint64_t>(sampleRate)) : 0;
    // One bit per sample and channel.
    m_bitrateKbps = static_cast<int>(static_cast<int64_t>(sampleRate) * channels / 1000);
}

// The tag starts empty, so tag() is non-null even for a file with no block on disk.
DsdFileBase::DsdFileBase(TagLib::IOStream *stream)
    : TagLib::File(stream)
    , m_tag(new TagLib::ID3v2::Tag)
{}

DsdFileBase::~DsdFileBase() = default;

TagLib::Tag *DsdFileBase::tag() const
{
    return m_tag.get();
}

TagLib::ID3v2::Tag *DsdFileBase::ID3v2Tag() const
{
    return m_tag.get();
}

DsdAudioProperties *DsdFileBase::audioProperties() const
{
    return const_cast<DsdAudioProperties *>(&m_properties);
}

// m_tagOffset is kept, so the next save knows where the old block was; renderTag returns nothing
// for the empty tag, and save then removes the block.
void DsdFileBase::strip()
{
    m_tag = std::make_unique<TagLib::ID3v2::Tag>();
}

void DsdFileBase::readTag(long long offset, long long limit)
{
    // A negative offset means no block; at least the 10-byte ID3v2 header must fit before the
    // limit.
    if (offset < 0 || offset + 10 > limit)
        return;
    seek(offset);
    // On a mismatch the empty tag stays and m_tagOffset stays -1, but the problem blocks every
    // save.
    if (readBlock(3) != TagLib::ID3v2::Header::fileIdentifier()) {
        m_problem = QStringLiteral("its ID3v2 block is not where the file says");
        return;
    }
    auto parsed = std::make_unique<TagLib::ID3v2::Tag>(this, offset, Id3FrameFactory::instance());
    Id3FrameFactory::restoreIds(*parsed);
    const long long size = parsed->header()->completeTagSize();
    m_versionOnDisk = int(parsed->header()->majorVersion());
    // An oversized tag is still kept for reading; only saving is refused.
    if (offset + size > limit)
        m_problem = kClaimsTooMuch;
    m_tag = std::move(parsed);
    m_tagOffset = offset;
    m_tagSize = size;
}

TagLib::ByteVector DsdFileBase::renderTag()
{
    if (m_tag->isEmpty()) {
        m_versionOnDisk = 0;
        return {};
    }
    // The version read is passed on only when a block is on disk; otherwise 0 leaves the choice to
    // Id3SaveVersion.
    m_versionOnDisk = Id3SaveVersion::versionAsRead(*m_tag, m_tagOffset >= 0 ? m_versionOnDisk : 0);
    if (m_versionOnDisk == 4)
        Id3SaveVersion::prepareVersion4(*m_tag);
    // Any version other than 3 renders as v4.
    return m_tag->render(m_versionOnDisk == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
}

// --- DSF

DsfFile::DsfFile(TagLib::IOStream *stream)
    : DsdFileBase(stream)
{
    if (isOpen())
        read();
}

void DsfFile::read()
{
    const long long fileLength = length();
    seek(0);
    // The 80 bytes cover the 28-byte "DSD " chunk and the "fmt " fields up to the sample count at
    // 64.
    const TagLib::ByteVector head = readBlock(80);
    if (head.size() < 80 || !head.startsWith("DSD ") || u64(head, 4, false) != 28 ||
        head.mid(28, 4) != "fmt ") {
        setValid(false);
        return;
    }
    const uint64_t totalSize = u64(head, 12, false);
    const uint64_t metadata = u64(head, 20, false);
    const uint64_t fmtSize = u64(head, 32, false);
    const uint32_t channels = u32(head, 52, false);
    const uint32_t sampleRate = u32(head, 56, false);
    const uint32_t bits = u32(head, 60, false);
    const uint64_t samples = u64(head, 64, false);
    // Bounding fmtSize by the file length keeps 28 + fmtSize from overflowing.
    if (fmtSize < 52 || fmtSize > static_cast<uint64_t>(fileLength) || channels < 1 || channels > 8 ||
        sampleRate == 0 || sampleRate > 100000000 || (bits != 1 && bits != 8)) {
        setValid(false);
        return;
    }
    // fmtSize includes the chunk's own header: a 52-byte "fmt " puts "data" at 80.
    const long long dataOffset = 28 + static_cast<long long>(fmtSize);
    seek(dataOffset);
    const TagLib::ByteVector dataHead = readBlock(12);
    if (dataHead.size() < 12 || !dataHead.startsWith("data")) {
        setValid(false);
        return;
    }
    const uint64_t dataSize = u64(dataHead, 4, false);
    // Properties are set before the size checks, so a damaged file still shows its audio but
    // cannot be saved.
    m_properties.set(static_cast<int>(channels), static_cast<int>(sampleRate), samples);

    // The data size counts its 12-byte header, so anything below 12 is impossible.
    if (dataSize < 12 || dataSize > static_cast<uint64_t>(fileLength - dataOffset) ||
        totalSize > static_cast<uint64_t>(fileLength) || metadata > static_cast<uint64_t>(fileLength)) {
        m_problem = kClaimsTooMuch;
        return;
    }
    m_dataEnd = dataOffset + static_cast<long long>(dataSize);
    if (metadata != 0 && static_cast<long long>(metadata) < m_dataEnd) {
        m_problem = QStringLiteral("its ID3v2 block overlaps the audio");
        return;
    }
    if (metadata != 0)
        readTag(static_cast<long long>(metadata), fileLength);
}

bool DsfFile::save()
{
    if (readOnly() || !isValid() || !m_problem.isEmpty())
        return false;
    const TagLib::ByteVector block = renderTag();
    // The block always follows the audio; the header's total size and pointer follow it.
    const long long at = m_tagOffset >= 0 ? m_tagOffset : m_dataEnd;
    long long pointer = 0;
    if (block.isEmpty()) {
        truncate(m_dataEnd);
        m_tagOffset = -1;
        m_tagSize = 0;
    } else {
        seek(at);
        writeBlock(block);
        // Truncating drops whatever was left of a longer old block.
        truncate(at + block.size());
        pointer = at;
        m_tagOffset = at;
        m_tagSize = block.size();
    }
    // The total size (at 12) and the metadata pointer (at 20) are adjacent, so two writes cover
    // both; length() already reflects the truncation. A pointer of 0 means no block.
    seek(12);
    writeBlock(TagLib::ByteVector::fromLongLong(length(), false));
    writeBlock(TagLib::ByteVector::fromLongLong(pointer, false));
    return true;
}

// --- DSDIFF

DsdiffFile::DsdiffFile(TagLib::IOStream *stream)
    : DsdFileBase(stream)
{
    if (isOpen())
        read();
}

bool DsdiffFile::readProperties(long long start, long long end)
{
    seek(start);
    if (readBlock(4) != "SND ")
        return false;
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    long long pos = start + 4;
    // Sub-chunks after the "SND " type are walked with sizes padded to even; unknown ones are
    // skipped.
    for (int i = 0; i < kMaxChunks && pos + 12 <= end; ++i) {
        seek(pos);
        const TagLib::ByteVector head = readBlock(12);
        const uint64_t size = u64(head, 4, true);
        // A sub-chunk running past the end of "PROP" stops the walk, keeping whatever was read so
        // far.
        if (head.size() < 12 || size > static_cast<uint64_t>(end - pos - 12))
            break;
        const TagLib::ByteVector id = head.mid(0, 4);
        if (id == "FS  " && size >= 4)
            sampleRate = u32(readBlock(4), 0, true);
        else if (id == "CHNL" && size >= 2)
            channels = readBlock(2).toUShort(true);
        pos += 12 + static_cast<long long>(size) + static_cast<long long>(size & 1);
    }
    if (sampleRate == 0 || sampleRate > 100000000 || channels == 0 || channels > 64)
        return false;
    // Zero samples for now; read() sets the length once the sound chunk is known.
    m_properties.set(channels, static_cast<int>(sampleRate), 0);
    return true;
}

void DsdiffFile::read()
{
    const long long fileLength = length();
    seek(0);
    const TagLib::ByteVector head = readBlock(16);
    if (head.size() < 16 || !head.startsWith("FRM8") || head.mid(12, 4) != "DSD ") {
        setValid(false);
        return;
    }
    const uint64_t formSize = u64(head, 4, true);
    // The form size counts the bytes after its 12-byte id and size. It is clamped into the file
    // for the walk, and the file is flagged.
    if (formSize > static_cast<uint64_t>(fileLength) - 12)
        m_problem = kClaimsTooMuch;
    m_formEnd =
        12 + static_cast<long long>(std::min<uint64_t>(formSize, static_cast<uint64_t>(fileLength) - 12));

    bool haveProperties = false;
    uint64_t dsdBytes = 0;
    uint32_t dstFrames = 0;
    uint16_t dstRate = 0;
    long long pos = 16;
    for (int i = 0; i < kMaxChunks && pos + 12 <= m_formEnd; ++i) {
        seek(pos);
        const TagLib::ByteVector chunk = readBlock(12);
        const TagLib::ByteVector id = chunk.mid(0, 4);
        const uint64_t size = u64(chunk, 4, true);
        // A chunk past the form end stops the walk and blocks saving.
        if (chunk.size() < 12 || size > static_cast<uint64_t>(m_formEnd - pos - 12)) {
            m_problem = kClaimsTooMuch;
            break;
        }
        const long long dataStart = pos + 12;
        const long long dataEnd = dataStart + static_cast<long long>(size);
        if (id == "PROP") {
            haveProperties = readProperties(dataStart, dataEnd);
        } else if (id == "DSD ") {
            dsdBytes = size;
        } else if (id == "DST ") {
            seek(dataStart);
            const TagLib::ByteVector frte = readBlock(18);
            if (frte.size() == 18 && frte.startsWith("FRTE")) {
                dstFrames = u32(frte, 12, true);
                dstRate = frte.toUShort(16, true);
            }
        } else if (id == "ID3 " && m_chunkOffset < 0) {
            m_chunkOffset = pos;
            m_chunkSize = 12 + static_cast<long long>(size) + static_cast<long long>(size & 1);
            readTag(dataStart, dataEnd);
        }
        // Odd-sized chunks are followed by one pad byte.
        pos = dataEnd + static_cast<long long>(size & 1);
    }
    if (!haveProperties) {
        setValid(false);
        return;
    }
    const int channels = m_properties.channels();
    const int sampleRate = m_properties.sampleRate();
    // 705600 bytes × 8 / 2 channels = 2822400 samples, one second at DSD64. For DST, 75 frames at
    // 75 frames/s and 2822400 Hz also give 2822400.
    uint64_t samples = dsdBytes * 8 / static_cast<uint64_t>(channels);
    if (dsdBytes == 0 && dstRate > 0)
        samples = static_cast<uint64_t>(dstFrames) * static_cast<uint64_t>(sampleRate) / dstRate;
    m_properties.set(channels, sampleRate, samples);
    // The +1 tolerates a pad byte missing at the very end of the file.
    if (m_chunkOffset >= 0 && m_chunkOffset + m_chunkSize > fileLength + 1)
        m_problem = kClaimsTooMuch;
}

bool DsdiffFile::save()
{
    if (readOnly() || !isValid() || !m_problem.isEmpty())
        return false;
    const TagLib::ByteVector block = renderTag();
    TagLib::ByteVector chunk;
    if (!block.isEmpty()) {
        // The size field counts the block without the pad byte appended for an odd size.
        chunk = TagLib::ByteVector("ID3 ") + TagLib::ByteVector::fromLongLong(block.size(), true) + block;
        if (block.size() & 1)
            chunk.append('\0');
    }
    // Replace the old chunk where it is, or add one at the end of the form; the sound data
    // before it never moves.
    const long long at = m_chunkOffset >= 0 ? m_chunkOffset : m_formEnd;
    const long long replaced = m_chunkOffset >= 0 ? m_chunkSize : 0;
    // An empty tag with no old chunk writes nothing; one with an old chunk removes it.
    if (chunk.isEmpty() && replaced > 0)
        removeBlock(static_cast<unsigned long>(at), static_cast<unsigned long>(replaced));
    else if (!chunk.isEmpty())
        insert(chunk, static_cast<unsigned long>(at), static_cast<unsigned long>(replaced));
    // The form end moves by the size difference: replacing a 1012-byte chunk with a 2012-byte one
    // adds 1000.
    m_formEnd += static_cast<long long>(chunk.size()) - replaced;
    m_chunkOffset = chunk.isEmpty() ? -1 : at;
    m_chunkSize = chunk.size();
    m_tagOffset = chunk.isEmpty() ? -1 : at + 12;
    m_tagSize = block.size();
    seek(4);
    // The form size at offset 4 counts from byte 12.
    writeBlock(TagLib::ByteVector::fromLongLong(m_formEnd - 12, true));
    return true;
}
