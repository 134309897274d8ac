/*
 * Reads the first picture each tag family holds and replaces all of a tag's pictures with one
 * front cover, working only on tags TagLib has already parsed. Every replace removes the old
 * pictures first and adds a new one only for non-empty bytes, so empty bytes clear them. The type
 * stored with a picture comes from storedMimeType, which trusts the bytes' signature over the
 * caller's type. FLAC blocks and Xiph comments share makeFlacPicture, which also records the
 * image's size and depth through describe. APE covers carry a file name and a NUL before the
 * picture, split off on read.
 */
#include "TagPictures.h"

#include "TagLibText.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixelFormat>

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/xiphcomment.h>

namespace {

// The key replaceApe writes; firstApe looks it up in upper case.
constexpr char kApeCoverKey[] = "Cover Art (Front)";

// Any item whose key starts with "COVER ART" in any case, e.g. "Cover Art (Back)", counts: reads
// can fall back to it and replaceApe removes it.
bool isApeCoverKey(const TagLib::String &key)
{
    return key.upper().startsWith("COVER ART");
}

// Bits a pixel of the format holds, bits no colour uses (an ignored alpha byte) left out.
int colourDepth(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return 8;
    case QImage::Format_Grayscale16:
        return 16;
    default:
        break;
    }
    // Other formats: bits per pixel minus ignored alpha bits, e.g. Format_RGB32 has 32 bits with 8
    // of ignored alpha, giving 24.
    const QPixelFormat pixel = QImage::toPixelFormat(format);
    const int unused = pixel.alphaUsage() == QPixelFormat::IgnoresAlpha ? pixel.alphaSize() : 0;
    return int(pixel.bitsPerPixel()) - unused;
}

// A picture block records the picture's width, height, colour depth and, for an indexed one, its
// number of colours; readers show them without decoding the picture. The header tells most of
// it; only a picture whose format it does not tell, or an indexed one, is decoded. One Qt cannot
// read keeps zeros, as "unknown".
void describe(TagLib::FLAC::Picture &picture, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return;
    QImageReader reader(&buffer);
    // Size and format are read from the header without decoding; either is invalid when the
    // handler cannot tell it.
    QSize size = reader.size();
    QImage::Format format = reader.imageFormat();
    int colours = 0;
    // Decoding is needed for a missing size or format, and for indexed or mono images, whose
    // colour count only the decoded image gives.
    if (!size.isValid() || format == QImage::Format_Invalid || format == QImage::Format_Indexed8 ||
        format == QImage::Format_Mono || format == QImage::Format_MonoLSB) {
        const QImage image = reader.read();
        // Undecodable: no setter runs, so the picture's fields stay as they were.
        if (image.isNull())
            return;
        size = image.size();
        format = image.format();
        colours = image.colorCount();
    }
    picture.setWidth(size.width());
    picture.setHeight(size.height());
    picture.setColorDepth(colourDepth(format));
    picture.setNumColors(colours);
}

TagLib::FLAC::Picture *makeFlacPicture(const QByteArray &bytes, const QString &mimeType)
{
    // The callers hand the new picture to addPicture, which takes ownership of it.
    auto *picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(toTagLib(TagPictures::storedMimeType(bytes, mimeType)));
    picture->setData(toByteVector(bytes));
    describe(*picture, bytes);
    return picture;
}

QByteArray firstOf(const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    // Null entries and pictures with no data are skipped; empty bytes when none has data.
    for (const TagLib::FLAC::Picture *picture : pictures) {
        if (picture && !picture->data().isEmpty())
            return fromByteVector(picture->data());
    }
    return {};
}

} // namespace

namespace TagPictures {

QString sniffMimeType(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("image/png");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    // A BMP must be longer than its 14-byte file header; a WebP needs 12 bytes for "RIFF", the
    // size and "WEBP".
    if (bytes.startsWith("BM") && bytes.size() > 14)
        return QStringLiteral("image/bmp");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return {};
}

QString storedMimeType(const QByteArray &bytes, const QString &givenType)
{
    const QString sniffed = sniffMimeType(bytes);
    if (!sniffed.isEmpty())
        return sniffed;
    // E.g. bytes starting "GIF89a" given "image/png" store image/gif; unrecognised bytes with no
    // given type store application/octet-stream.
    return givenType.isEmpty() ? QStringLiteral("application/octet-stream") : givenType;
}

QByteArray firstId3(const TagLib::ID3v2::Tag &tag)
{
    // Only APIC frames count; the first with a non-empty picture is returned whatever its picture
    // type.
    const auto it = tag.frameListMap().find("APIC");
    if (it == tag.frameListMap().end())
        return {};
    for (const TagLib::ID3v2::Frame *frame : it->second) {
        const auto *apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (apic && !apic->picture().isEmpty())
            return fromByteVector(apic->picture());
    }
    return {};
}

void replaceId3(TagLib::ID3v2::Tag &tag, const QByteArray &bytes, const QString &mimeType)
{
    // Every APIC frame is removed, not only the front cover, so at most one picture remains.
    tag.removeFrames("APIC");
    if (bytes.isEmpty())
        return;
    auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setMimeType(toTagLib(storedMimeType(bytes, mimeType)));
    frame->setPicture(toByteVector(bytes));
    tag.addFrame(frame);
}

QByteArray firstFlac(TagLib::FLAC::File &file)
{
    return firstOf(file.pictureList());
}

void replaceFlac(TagLib::FLAC::File &file, const QByteArray &bytes, const QString &mimeType)
{
    // Removes every PICTURE block before the new one is added.
    file.removePictures();
    if (!bytes.isEmpty())
        file.addPicture(makeFlacPicture(bytes, mimeType));
}

QByteArray firstXiph(TagLib::Ogg::XiphComment &comment)
{
    return firstOf(comment.pictureList());
}

void replaceXiph(TagLib::Ogg::XiphComment &comment, const QByteArray &bytes, const QString &mimeType)
{
    // Every picture field goes, so the comment ends with at most one.
    comment.removeAllPictures();
    if (!bytes.isEmpty())
        comment.addPicture(makeFlacPicture(bytes, mimeType));
}

QByteArray firstApe(const TagLib::APE::Tag &tag)
{
    const TagLib::APE::ItemListMap &items = tag.itemListMap();
    // The front cover first, then any other cover item.
    auto pick = items.find(TagLib::String(kApeCoverKey).upper());
    if (pick == items.end() || pick->second.type() != TagLib::APE::Item::Binary) {
        pick = items.end();
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (isApeCoverKey(it->first) && it->second.type() == TagLib::APE::Item::Binary) {
                pick = it;
                break;
            }
        }
    }
    if (pick == items.end())
        return {};
    const QByteArray value = fromByteVector(pick->second.binaryData());
    // Everything after the first NUL is the picture; without a NUL the whole value is returned.
    const qsizetype nul = value.indexOf('\0');
    return nul < 0 ? value : value.mid(nul + 1);
}

void replaceApe(TagLib::APE::Tag &tag, const QByteArray &bytes, const QString &mimeType)
{
    // Keys are collected first and removed after the loop, so the map is not changed while being
    // iterated.
    TagLib::StringList covers;
    for (const auto &item : tag.itemListMap()) {
        if (isApeCoverKey(item.first))
            covers.append(item.first);
    }
    for (const TagLib::String &key : covers)
        tag.removeItem(key);
    if (bytes.isEmpty())
        return;
    const QString type = storedMimeType(bytes, mimeType);
    // The file name follows the type: image/jpeg gives cover.jpg, image/png cover.png,
    // application/octet-stream cover.bin.
    const QString suffix = type.startsWith(QLatin1String("image/")) ? type.mid(6) : QStringLiteral("bin");
    QByteArray value = QStringLiteral("cover.%1")
                           .arg(suffix == QLatin1String("jpeg") ? QStringLiteral("jpg") : suffix)
                           .toUtf8();
    value.append('\0');
    value.append(bytes);
    // The true flag makes the item binary, which firstApe requires when reading it back.
    tag.setItem(kApeCoverKey, TagLib::APE::Item(kApeCoverKey, toByteVector(value), true));
}

QByteArray firstMp4(const TagLib::MP4::Tag &tag)
{
    if (!tag.contains("covr"))
        return {};
    // The first cover with data is returned, whatever its format.
    const TagLib::MP4::CoverArtList covers = tag.item("covr").toCoverArtList();
    for (const TagLib::MP4::CoverArt &cover : covers) {
        if (!cover.data().isEmpty())
            return fromByteVector(cover.data());
    }
    return {};
}

void replaceMp4(TagLib::MP4::Tag &tag, const QByteArray &bytes, const QString &mimeType)
{
    tag.removeItem("covr");
    if (bytes.isEmpty())
        return;
    const QString type = storedMimeType(bytes, mimeType);
    // WebP and any other type keep the Unknown format.
    TagLib::MP4::CoverArt::Format format = TagLib::MP4::CoverArt::Unknown;
    if (type == QLatin1String("image/jpeg"))
        format = TagLib::MP4::CoverArt::JPEG;
    else if (type == QLatin1String("image/png"))
        format = TagLib::MP4::CoverArt::PNG;
    else if (type == QLatin1String("image/gif"))
        format = TagLib::MP4::CoverArt::GIF;
    else if (type == QLatin1String("image/bmp"))
        format = TagLib::MP4::CoverArt::BMP;
    TagLib::MP4::CoverArtList covers;
    covers.append(TagLib::MP4::CoverArt(format, toByteVector(bytes)));
    // The covr item becomes a list holding this cover alone.
    tag.setItem("covr", TagLib::MP4::Item(covers));
}

} // namespace TagPictures
