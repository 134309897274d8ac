#pragma once

#include "ProgramRun.h"
#include "TempDir.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "tags/Tag.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

// Shared by the tag back-end suites: the formats under test, and small helpers.

// Which table column the format's main tag is addressed by.
enum class KeyColumn { Id3, Xiph, Ape, Mp4, Module };

struct FormatCase {
    const char *name;      // test name suffix
    const char *tagged;    // fixture tagged by another program ("" for none)
    const char *tone;      // untagged fixture
    const char *extension; // the extension the copy gets
    uint16_t kind;
    KeyColumn keys;
    int sampleRate;  // from fixtures.json (FFmpeg); 0 for modules
    int channelMode; // 1 Stereo, 4 Mono
    uint16_t taggedPresence;
    uint16_t savedPresence;  // after tagging the untagged fixture
    const char *taggedTrack; // the tagged fixture's track as stored
};

inline const std::vector<FormatCase> &formatCases()
{
    static const std::vector<FormatCase> cases = {
        {"Mp3", "tagged.mp3", "tone.mp3", "mp3", 1, KeyColumn::Id3, 44100, 1, 0x101, 0x101, "3/12"},
        {"Flac", "tagged.flac", "tone.flac", "flac", 16, KeyColumn::Xiph, 8000, 4, 0x10, 0x10, "3"},
        {"Vorbis", "tagged.ogg", "tone.ogg", "ogg", 16, KeyColumn::Xiph, 44100, 1, 0x10, 0x10, "3"},
        {"Opus", "tagged.opus", "tone.opus", "opus", 16, KeyColumn::Xiph, 48000, 1, 0x10, 0x10, "3"},
        {"Speex", "tagged.spx", "tone.spx", "spx", 16, KeyColumn::Xiph, 8000, 4, 0x10, 0x10, "3"},
        {"OggFlac", "tagged.oga", "tone.oga", "oga", 16, KeyColumn::Xiph, 8000, 4, 0x10, 0x10, "3"},
        {"Musepack", "tagged.mpc", "tone.mpc", "mpc", 8, KeyColumn::Ape, 44100, 1, 0x08, 0x08, "3/12"},
        {"MonkeysAudio", "tagged.ape", "tone.ape", "ape", 8, KeyColumn::Ape, 8000, 4, 0x08, 0x08, "3/12"},
        {"WavPack", "tagged.wv", "tone.wv", "wv", 32, KeyColumn::Ape, 8000, 4, 0x08, 0x08, "3/12"},
        {"TrueAudio", "tagged.tta", "tone.tta", "tta", 32, KeyColumn::Id3, 8000, 4, 0x101, 0x001, "3/12"},
        {"Mp4", "tagged.m4a", "tone.m4a", "m4r", 32, KeyColumn::Mp4, 44100, 1, 0x04, 0x04, "3/12"},
        {"Aiff", "tagged.aiff", "tone.aiff", "aiff", 32, KeyColumn::Id3, 8000, 4, 0x01, 0x01, "3/12"},
        {"Wav", "tagged.wav", "tone.wav", "wav", 32, KeyColumn::Id3, 8000, 4, 0x01, 0x01, "3/12"},
        {"Dsf", "tagged.dsf", "tone.dsf", "dsf", 32, KeyColumn::Id3, 2822400, 1, 0x01, 0x01, "3/12"},
        {"Dsdiff", "tagged.dff", "tone.dff", "dff", 32, KeyColumn::Id3, 2822400, 1, 0x01, 0x01, "3/12"},
        {"Mod", "", "tone.mod", "mod", 32, KeyColumn::Module, 0, 1, 0, 0, ""},
        {"S3m", "", "tone.s3m", "s3m", 32, KeyColumn::Module, 0, 1, 0, 0, ""},
        {"It", "", "tone.it", "it", 32, KeyColumn::Module, 0, 1, 0, 0, ""},
        {"Xm", "", "tone.xm", "xm", 32, KeyColumn::Module, 0, 1, 0, 0, ""},
    };
    return cases;
}

// Whether the format's main tag has a key for the row.
inline bool formatHolds(const FormatCase &c, int row)
{
    const FieldDef &f = g_Fields[row];
    switch (c.keys) {
    case KeyColumn::Id3:
        return f.Id3Frame != nullptr;
    case KeyColumn::Xiph:
        return f.VorbisKey != nullptr;
    case KeyColumn::Ape:
        return f.ApeKey != nullptr;
    case KeyColumn::Mp4:
        return f.Mp4Item != nullptr;
    case KeyColumn::Module:
        return row == FieldTitle || row == FieldComment;
    }
    return false;
}

// The back-end a media file installed for its type, which the back-end tests drive directly as
// the media file does.
struct MediaFileBackEnd {
    static CTag__ *of(const CMediaFile &file) { return file.m_tag.get(); }
};

inline CTag__ *backEnd(const CMediaFile &file)
{
    return MediaFileBackEnd::of(file);
}

// A media file for `path` with its back-end read. The file is not registered anywhere.
inline std::unique_ptr<CMediaFile> openMedia(const QString &path, bool *opened = nullptr)
{
    auto file = std::make_unique<CMediaFile>(path);
    const bool ok = backEnd(*file) && backEnd(*file)->Open();
    if (opened)
        *opened = ok;
    return file;
}

inline QString field(CMediaFile &file, int row)
{
    QString value;
    backEnd(file)->GetField(row, value);
    return value;
}

inline QByteArray pictureOf(CMediaFile &file)
{
    const CSmartBuffer picture = backEnd(file)->GetPicture();
    return picture.isEmpty() ? QByteArray()
                             : QByteArray(reinterpret_cast<const char *>(picture.data()), picture.size());
}

inline CSmartBuffer bufferOf(const QByteArray &bytes)
{
    CSmartBuffer buffer(static_cast<uint32_t>(bytes.size()));
    if (!bytes.isEmpty())
        std::memcpy(buffer.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    return buffer;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// tone.mka (as FFmpeg writes it, its 8-byte segment size at 44) with `bytes` put in at `at`, the
// segment's size grown by them.
inline QByteArray toneWith(qsizetype at, const QByteArray &bytes)
{
    QByteArray out = fileBytes(fixturePath(QStringLiteral("tone.mka")));
    uint64_t size = 0;
    for (int i = 45; i < 52; ++i)
        size = (size << 8) | uchar(out[i]);
    size += uint64_t(bytes.size());
    out.insert(at, bytes);
    out[44] = char(0x01);
    for (int i = 51; i > 44; --i, size >>= 8)
        out[i] = char(size & 0xFF);
    return out;
}

inline QByteArray md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// The tags mutagen reads from the file (tests/support/read_tags.py), as JSON.
inline QJsonObject mutagenTags(const QString &path)
{
    ProgramOptions options;
    options.limitMs = 30000;
    const ProgramResult python =
        runProgram(QStringLiteral("/usr/bin/python3"),
                   {fixturePath(QStringLiteral("../support/read_tags.py")), path}, options);
    if (!python.succeeded()) {
        ADD_FAILURE() << "read_tags.py failed: " << python.err.toStdString()
                      << python.whyNotStarted.toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.out).object();
}

// Runs the corpus script (tests/support/tag_corpus.py) with these arguments, which tags files as
// other programs do; its output.
inline QByteArray corpusScript(const QStringList &arguments)
{
    ProgramOptions options;
    options.limitMs = 60000;
    const ProgramResult python =
        runProgram(QStringLiteral("/usr/bin/python3"),
                   QStringList{fixturePath(QStringLiteral("../support/tag_corpus.py"))} + arguments, options);
    EXPECT_TRUE(python.succeeded()) << "tag_corpus.py " << arguments.join(QLatin1Char(' ')).toStdString()
                                    << ": " << python.err.toStdString() << python.whyNotStarted.toStdString();
    return python.out;
}

// Readable failure messages for text (the test files of this folder that include this header).
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}
