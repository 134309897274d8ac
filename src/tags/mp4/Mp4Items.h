#pragma once

#include <QByteArray>
#include <QString>

struct Mp4Handle;

// The metadata items of a parsed MP4 file ("moov.udta.meta.ilst"), read and changed in memory;
// MP4WriteInPlace writes them. An item is named by its four-character code as the attribute
// table spells it ("\xA9nam", "trkn") or, for a freeform item, as "----:MEAN:NAME".
//
// Item values as text: text items are UTF-8; "trkn" and "disk" hold two numbers and read as
// "7/12" (or "7" without a total); "tmpo" is a number; "gnre" is an ID3v1 genre number and
// reads as the genre's name. Text is cut at its first zero byte; several values of one item
// read joined by ";".

// The item's value; false when the item is missing or empty.
bool MP4GetItemText(const Mp4Handle &handle, const char *item, QString &text);
// Sets the item to one value, making the item (and the item list) when missing. False when the
// text holds nothing the item can store (a track without a number) or the file's metadata
// atoms cannot take an item; the item is then removed.
bool MP4SetItemText(Mp4Handle &handle, const char *item, const QString &text);
// Deletes the item from the item list or, when it is not there, a classic item of that name
// directly below "moov.udta"; false when neither exists.
bool MP4DeleteItem(Mp4Handle &handle, const char *item);
// Whether the file has a "moov.udta.meta" atom.
bool MP4HasMetadata(const Mp4Handle &handle);
// Deletes the whole "moov.udta.meta" atom; false when there is none.
bool MP4MetadataDelete(Mp4Handle &handle);

// The first cover ("covr") picture; empty when none.
QByteArray MP4GetMetadataCoverArt(const Mp4Handle &handle);
// Makes the picture the only cover, its type (JPEG, PNG, GIF, BMP) taken from its bytes.
bool MP4SetMetadataCoverArt(Mp4Handle &handle, const QByteArray &picture);
// Deletes the "covr" item; false when there is none.
bool MP4DeleteMetadataCoverArt(Mp4Handle &handle);
