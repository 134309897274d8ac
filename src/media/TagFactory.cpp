#include "media/Tag.h"

#include "media/MediaFile.h"
#include "media/TagApe.h"
#include "media/TagId3.h"
#include "media/TagLibTag.h"
#include "media/TagXiph.h"

#include <memory>

namespace {

enum class Family : uint8_t { Xiph, Ape, Id3, Generic, Placeholder };

struct TagLibExtension {
    const char *extension; // lower case
    Family family;
    TagLibFormat format;
};

// The extensions the TagLib back-ends serve. Shorten and Matroska have no back-end yet (TagLib
// 1.13 has no class for them; it would even take a Matroska file holding FLAC for a FLAC file),
// and the Windows Media and MP4 back-ends are still to come: these files are listed with a
// virtual tag until then.
constexpr TagLibExtension kExtensions[] = {
    {"ogg", Family::Xiph, TagLibFormat::Ogg},          {"flac", Family::Xiph, TagLibFormat::Flac},
    {"oga", Family::Xiph, TagLibFormat::Ogg},          {"opus", Family::Xiph, TagLibFormat::OggOpus},
    {"spx", Family::Xiph, TagLibFormat::OggSpeex},     {"mpc", Family::Ape, TagLibFormat::Mpc},
    {"ape", Family::Ape, TagLibFormat::Ape},           {"mp3", Family::Id3, TagLibFormat::Mpeg},
    {"mp2", Family::Id3, TagLibFormat::Mpeg},          {"aac", Family::Id3, TagLibFormat::Mpeg},
    {"tta", Family::Generic, TagLibFormat::TrueAudio}, {"m4r", Family::Generic, TagLibFormat::Mp4},
    {"m4p", Family::Generic, TagLibFormat::Mp4},       {"3g2", Family::Generic, TagLibFormat::Mp4},
    {"aif", Family::Generic, TagLibFormat::Aiff},      {"aiff", Family::Generic, TagLibFormat::Aiff},
    {"afc", Family::Generic, TagLibFormat::Aiff},      {"aifc", Family::Generic, TagLibFormat::Aiff},
    {"wav", Family::Generic, TagLibFormat::Wav},       {"mod", Family::Generic, TagLibFormat::Mod},
    {"module", Family::Generic, TagLibFormat::Mod},    {"nst", Family::Generic, TagLibFormat::Mod},
    {"wow", Family::Generic, TagLibFormat::Mod},       {"s3m", Family::Generic, TagLibFormat::S3m},
    {"it", Family::Generic, TagLibFormat::It},         {"xm", Family::Generic, TagLibFormat::Xm},
    {"dsf", Family::Generic, TagLibFormat::Dsf},       {"dff", Family::Generic, TagLibFormat::Dsdiff},
    {"dsdiff", Family::Generic, TagLibFormat::Dsdiff}, {"shn", Family::Placeholder, TagLibFormat::Mpeg},
    {"mka", Family::Placeholder, TagLibFormat::Mpeg},  {"mkv", Family::Placeholder, TagLibFormat::Mpeg},
    {"webm", Family::Placeholder, TagLibFormat::Mpeg}, {"wv", Family::Generic, TagLibFormat::WavPack},
    {"wma", Family::Placeholder, TagLibFormat::Mpeg},  {"wmv", Family::Placeholder, TagLibFormat::Mpeg},
    {"asf", Family::Placeholder, TagLibFormat::Mpeg},  {"m4a", Family::Placeholder, TagLibFormat::Mpeg},
    {"m4v", Family::Placeholder, TagLibFormat::Mpeg},  {"mp4", Family::Placeholder, TagLibFormat::Mpeg},
    {"m4b", Family::Placeholder, TagLibFormat::Mpeg},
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
    case Family::Placeholder:
        break;
    }
    return std::make_unique<CTag_Virtual>(file);
}

} // namespace

bool CreateTagLibTag(const QString &extension, CMediaFile *file)
{
    const QString lower = extension.toLower();
    for (const TagLibExtension &entry : kExtensions) {
        if (lower == QLatin1String(entry.extension)) {
            if (file)
                file->InstallTag(makeBackEnd(entry, file));
            return true;
        }
    }
    return false;
}
