#pragma once

#include <QByteArray>
#include <QString>

namespace TagLib {
namespace APE {
class Tag;
}
namespace FLAC {
class File;
}
namespace ID3v2 {
class Tag;
}
namespace MP4 {
class Tag;
}
namespace Ogg {
class XiphComment;
}
} // namespace TagLib

// Pictures of each tag family over TagLib's own picture classes: the first picture a tag
// holds, and replacing all of a tag's pictures by one front cover (empty bytes remove them).
// Everything works on the tags TagLib has already parsed; nothing reads the file again.
namespace TagPictures {

// The MIME type of picture bytes by their signature (JPEG, PNG, GIF, BMP, WebP); "" for others.
QString sniffMimeType(const QByteArray &bytes);
// The type to store: the sniffed one, else the caller's, else a neutral binary type.
QString storedMimeType(const QByteArray &bytes, const QString &givenType);

// ID3v2 "APIC" frames.
QByteArray firstId3(const TagLib::ID3v2::Tag &tag);
void replaceId3(TagLib::ID3v2::Tag &tag, const QByteArray &bytes, const QString &mimeType);

// Native FLAC PICTURE metadata blocks.
QByteArray firstFlac(TagLib::FLAC::File &file);
void replaceFlac(TagLib::FLAC::File &file, const QByteArray &bytes, const QString &mimeType);

// METADATA_BLOCK_PICTURE fields of a Xiph comment (Ogg Vorbis, Opus, Speex, Ogg FLAC).
QByteArray firstXiph(TagLib::Ogg::XiphComment &comment);
void replaceXiph(TagLib::Ogg::XiphComment &comment, const QByteArray &bytes, const QString &mimeType);

// APE binary items "Cover Art (...)": a file name, a NUL, then the picture.
QByteArray firstApe(const TagLib::APE::Tag &tag);
void replaceApe(TagLib::APE::Tag &tag, const QByteArray &bytes, const QString &mimeType);

// The MP4 "covr" item.
QByteArray firstMp4(const TagLib::MP4::Tag &tag);
void replaceMp4(TagLib::MP4::Tag &tag, const QByteArray &bytes, const QString &mimeType);

} // namespace TagPictures
