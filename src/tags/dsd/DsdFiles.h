#pragma once

// Part of the TagLib wrapper: included only by the TagLib back-ends' sources.
#include <taglib/audioproperties.h>
#include <taglib/tfile.h>

#include <QString>

#include <cstdint>
#include <memory>

namespace TagLib::ID3v2 {
class Tag;
}

// Audio properties of a DSD stream. TagLib 1.13 computes lengthInSeconds() only for its own
// classes, so the back-end reads `lengthSeconds()` of this class.
class DsdAudioProperties final : public TagLib::AudioProperties {
public:
    DsdAudioProperties()
        : TagLib::AudioProperties(Fast)
    {}
    int length() const override { return m_lengthSeconds; }
    int bitrate() const override { return m_bitrateKbps; }
    int sampleRate() const override { return m_sampleRate; }
    int channels() const override { return m_channels; }
    int lengthSeconds() const { return m_lengthSeconds; }

    void set(int channels, int sampleRate, uint64_t samplesPerChannel);

private:
    int m_channels = 0;
    int m_sampleRate = 0; // the 1-bit rate, 2822400 for DSD64
    int m_lengthSeconds = 0;
    int m_bitrateKbps = 0;
};

// The DSD file classes TagLib 1.13 lacks: each parses its container, reads the audio
// properties and hands the file's ID3v2 block to TagLib::ID3v2::Tag, and writes the block back
// by rewriting only the bytes from the tag on (the audio is never moved). A file whose chunk
// sizes do not fit in the file opens, when its headers read, but is never written.
class DsdFileBase : public TagLib::File {
public:
    ~DsdFileBase() override;

    // The ID3v2 tag (an empty one when the file has none on disk).
    TagLib::Tag *tag() const override;
    TagLib::ID3v2::Tag *ID3v2Tag() const;
    DsdAudioProperties *audioProperties() const override;
    // Whether the file had an ID3v2 block when it was read or last saved.
    bool hasID3v2Tag() const { return m_tagOffset >= 0; }
    // Forgets every tag in memory; the next save removes the block from the file.
    void strip();
    // Why the structure does not allow a save; "" when it does.
    const QString &structureProblem() const { return m_problem; }

protected:
    explicit DsdFileBase(TagLib::IOStream *stream);
    // Parses the ID3v2 block at `offset` (no block for a negative offset) and keeps it.
    void readTag(long long offset, long long limit);
    // The rendered block, in the version Id3SaveVersion gives (kept as it is on disk where that
    // loses nothing), which becomes the version on disk; empty when the tag holds nothing.
    TagLib::ByteVector renderTag();

    std::unique_ptr<TagLib::ID3v2::Tag> m_tag;
    DsdAudioProperties m_properties;
    long long m_tagOffset = -1; // where the ID3v2 block starts, -1 without one
    long long m_tagSize = 0;    // its size on disk, padding included
    int m_versionOnDisk = 0;    // its major version, taken when read (rendering changes the tag's)
    QString m_problem;
};

// Sony DSF: "DSD " header, "fmt " and "data" chunks (little-endian), ID3v2 block at the end
// at the header's metadata pointer.
class DsfFile final : public DsdFileBase {
public:
    explicit DsfFile(TagLib::IOStream *stream);
    bool save() override;

private:
    void read();
    long long m_dataEnd = 0; // end of the "data" chunk
};

// Philips DSDIFF: a big-endian "FRM8" form of chunks; the ID3v2 block is a top-level "ID3 "
// chunk, replaced in place or appended at the end.
class DsdiffFile final : public DsdFileBase {
public:
    explicit DsdiffFile(TagLib::IOStream *stream);
    bool save() override;

private:
    void read();
    // Sample rate and channels from the "PROP" chunk's sub-chunks.
    bool readProperties(long long start, long long end);
    long long m_formEnd = 0;
    long long m_chunkOffset = -1; // the "ID3 " chunk's header, -1 without one
    long long m_chunkSize = 0;    // its whole size, header and pad byte included
};
