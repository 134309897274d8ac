/*
 * Chooses and builds a file's tag back-end by its extension. CreateTagLibTag lower-cases the
 * extension and looks it up in kExtensions. When a file is given, makeBackEnd builds the back-end
 * class of the entry's family, passing the entry's TagLib format to the classes that take one, and
 * the result is installed in the file. Shorten and Matroska entries go to the FFmpeg back-end with
 * its own probe format, so their TagLib format goes unused.
 */
#include "media/Tag.h"

#include "media/FfmpegProbe.h"
#include "media/MediaFile.h"
#include "media/TagAdts.h"
#include "media/TagApe.h"
#include "media/TagFfmpeg.h"
#include "media/TagId3.h"
#include "media/TagLibTag.h"
#include "media/TagXiph.h"

#include <memory>

namespace {

// Selects the back-end class in makeBackEnd; several formats share one class, e.g. "ogg" and
// "flac" both build CTag_Xiph and are told apart by the format.
enum class Family : uint8_t { Xiph, Ape, Id3, Generic, Adts, Shorten, Matroska };

struct TagLibExtension {
    // Without a dot, as CreateTagLibTag compares whole texts: "flac" matches, ".flac" never does.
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

std::unique_ptr<CTag__> makeBackEnd(const TagLibExtension &entry, CMediaFile *file)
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
    // Reached only for a Family value outside its enumerators, since every case returns; the file
    // then gets the virtual back-end.
    return std::make_unique<CTag_Virtual>(file);
}

} // namespace

bool CreateTagLibTag(const QString &extension, CMediaFile *file)
{
    // Table entries are lower case, so "FLAC" or "Flac" finds the "flac" entry; the search stops
    // at the first match.
    const QString lower = extension.toLower();
    for (const TagLibExtension &entry : kExtensions) {
        if (lower == QLatin1String(entry.extension)) {
            // Without a file the call only answers whether the extension is served, and builds
            // nothing.
            if (file)
                file->InstallTag(makeBackEnd(entry, file));
            return true;
        }
    }
    // No entry matched: the file, if any, is left without a new back-end.
    return false;
}
