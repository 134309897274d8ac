#pragma once

#include <QString>

#include <cstdint>

enum class TagLibFormat : uint8_t;

// Cheap checks of a file's own size fields before the tag library rewrites it. TagLib 1.13
// trusts a tag, block, chunk or atom size that claims more bytes than the file holds and can
// then cut or overwrite the audio; such a file is never handed to its save. Only headers are
// read (an Ogg file's page headers, an MP4 file's atom headers), never the audio.
namespace FileStructure {

// "" when the file may be written; otherwise why not, for the message of the refused save.
QString problemBeforeSave(TagLibFormat format, const QString &path);

} // namespace FileStructure
