/*
 * Chooses the tag back-end for a file from its extension, compared without case. The Windows Media
 * and MP4 extensions are checked first and map straight to their own classes. Any other extension
 * is looked up in kExtensions, whose family picks the class in makeBackEnd. IsTaggedExtension
 * answers from the same three lists without building anything, so an extension added to a list is
 * seen by both functions.
 */
#include "tags/Tag.h"

#include "tags/ape/TagApe.h"
#include "tags/asf/TagWm.h"
#include "tags/ffmpeg/FfmpegProbe.h"
#include "tags/ffmpeg/TagFfmpeg.h"
#include "tags/id3/TagId3.h"
#include "tags/mp4/TagMp4.h"
#include "tags/mpeg/TagAdts.h"
#include "tags/taglib/TagLibTag.h"
#include "tags/xiph/TagXiph.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace {

// Picks the class makeBackEnd builds: Generic goes to the plain TagLib back-end, Shorten and
// Matroska to the FFmpeg one, and the others to a class of their own.
enum class Family : uint8_t { Xiph, Ape, Id3, Generic, Adts, Shorten, Matroska };

// One row of kExtensions. Only the Xiph, Ape and Generic back-ends receive the format; the other
// families ignore it.
struct TagLibExtension {
    const char *extension; // lower case
    Family family;
    TagLibFormat format;
};

// The extensions the TagLib back-ends serve. TagLib 1.13 has no class for Shorten and Matroska
// (it would even take a Matroska file holding FLAC for a FLAC file) nor for raw AAC, which its
// MPEG class opens without finding a frame: FFmpeg reads those (the Windows Media and MP4
// extensions never come here).
constexpr TagLibExtension kExtensions[] = {
    {"ogg", Family::Xiph, TagLibFormat::Ogg},          {"flac", Family::Xiph, TagLibFormat::Flac},
    {"oga", Family::Xiph, TagLibFormat::Ogg},          {"opus", Family::Xiph, TagLibFormat::OggOpus},
    {"spx", Family::Xiph, TagLibFormat::OggSpeex},     {"mpc", Family::Ape, TagLibFormat::Mpc},
    {"ape", Family::Ape, TagLibFormat::Ape},           {"mp3", Family::Id3, TagLibFormat::Mpeg},
    {"mp2", Family::Id3, TagLibFormat::Mpeg},          {"aac", Family::Adts, TagLibFormat::Mpeg},
    {"tta", Family::Generic, TagLibFormat::TrueAudio}, {"m4r", Family::Generic, TagLibFormat::Mp4},
    {"m4p", Family::Generic, TagLibFormat::Mp4},       {"3g2", Family::Generic, TagLibFormat::Mp4},
    {"aif", Family::Generic, TagLibFormat::Aiff},      {"aiff", Family::Generic, TagLibFormat::Aiff},
    {"afc", Family::Generic, TagLibFormat::Aiff},      {"aifc", Family::Generic, TagLibFormat::Aiff},
    {"wav", Family::Generic, TagLibFormat::Wav},       {"mod", Family::Generic, TagLibFormat::Mod},
    {"module", Family::Generic, TagLibFormat::Mod},    {"nst", Family::Generic, TagLibFormat::Mod},
    {"wow", Family::Generic, TagLibFormat::Mod},       {"s3m", Family::Generic, TagLibFormat::S3m},
    {"it", Family::Generic, TagLibFormat::It},         {"xm", Family::Generic, TagLibFormat::Xm},
    {"dsf", Family::Generic, TagLibFormat::Dsf},       {"dff", Family::Generic, TagLibFormat::Dsdiff},
    {"dsdiff", Family::Generic, TagLibFormat::Dsdiff}, {"shn", Family::Shorten, TagLibFormat::Mpeg},
    {"mka", Family::Matroska, TagLibFormat::Mpeg},     {"mkv", Family::Matroska, TagLibFormat::Mpeg},
    {"webm", Family::Matroska, TagLibFormat::Mpeg},    {"wv", Family::Generic, TagLibFormat::WavPack},
};

// A new back-end for a table entry, owned by the caller. Id3 and Adts are built without a format,
// and Shorten and Matroska get an FFmpeg probe format in its place.
std::unique_ptr<CTag__> makeBackEnd(const TagLibExtension &entry, TagOwner *file)
{
    switch (entry.family) {
    case Family::Xiph:
        return std::make_unique<CTag_Xiph>(file, entry.format);
    case Family::Ape:
        return std::make_unique<CTag_Ape>(file, entry.format);
    case Family::Id3:
        return std::make_unique<CTag_Id3>(file);
    case Family::Generic:
        return std::make_unique<CTag_TagLib>(file, entry.format);
    case Family::Adts:
        return std::make_unique<CTag_Adts>(file);
    case Family::Shorten:
        return std::make_unique<CTag_Ffmpeg>(file, ProbeFormat::Shorten);
    case Family::Matroska:
        return std::make_unique<CTag_Ffmpeg>(file, ProbeFormat::Matroska);
    }
    // Reached only for a family value outside the seven that the switch names.
    return std::make_unique<CTag_Virtual>(file);
}

// Linear search by exact match, so the caller must pass the extension already lower-cased. Returns
// null when no row has it.
const TagLibExtension *findTagLibExtension(const QString &lower)
{
    for (const TagLibExtension &entry : kExtensions) {
        if (lower == QLatin1String(entry.extension))
            return &entry;
    }
    return nullptr;
}

bool isOneOf(const QString &lower, std::initializer_list<const char *> list)
{
    return std::any_of(list.begin(), list.end(),
                       [&lower](const char *e) { return lower == QLatin1String(e); });
}

// Kept out of kExtensions because CTag_WM and CTag_MP4 are built without a format.
constexpr std::initializer_list<const char *> kWindowsMedia = {"wma", "wmv", "asf"};
constexpr std::initializer_list<const char *> kMp4 = {"m4a", "m4v", "mp4", "m4b"};

} // namespace

// Lower-cases once and tries the lists in order. For example, "MP3" becomes "mp3", misses both
// short lists, finds the Id3 row and yields a CTag_Id3; "M4A" stops at kMp4. An extension in no
// list gives null, which the caller must handle.
std::unique_ptr<CTag__> CreateTagForExtension(const QString &extension, TagOwner *owner)
{
    const QString lower = extension.toLower();
    if (isOneOf(lower, kWindowsMedia))
        return std::make_unique<CTag_WM>(owner);
    if (isOneOf(lower, kMp4))
        return std::make_unique<CTag_MP4>(owner);
    if (const TagLibExtension *entry = findTagLibExtension(lower))
        return makeBackEnd(*entry, owner);
    return nullptr;
}

// True exactly when CreateTagForExtension would return a back-end for the same extension.
bool IsTaggedExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    return isOneOf(lower, kWindowsMedia) || isOneOf(lower, kMp4) || findTagLibExtension(lower) != nullptr;
}
