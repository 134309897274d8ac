#pragma once

#include "platform/FaultPlans.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct Mp4Handle;

// Writes a parsed MP4 file's "moov" tree back into the file in place. The media data ("mdat")
// and with it every chunk offset stay where they are: the new "moov" goes after the media data,
// into the space the old one and the free atoms after it leave when it fits, at the end of the
// file when it does not. A file whose "moov" came before its media data keeps a "free" atom of
// the old size in its place.
//
// The order of the writes keeps the file readable at every moment, so that a save cut short
// (power loss, a full disk) leaves the old tags or the new ones, never a damaged file: the new
// "moov" is first written past the end of the file inside a "free" atom, flushed, and shown
// behind the old one; only then is the old one turned into free space by a single header
// write. When the freed room can take it, the new "moov" then moves down into it, hidden inside
// a "free" atom until one more header write shows it, and the copy at the end is cut off last,
// with any room past a modest padding (a removed cover's megabytes): the file shrinks.
// The file is flushed between these steps. A header write (16 bytes at most) is taken to reach
// the disk whole or not at all, as a write within one sector does.
//
// Every write goes through DiskWrites and is checked, and the bytes each one changes are kept
// first. A step that fails, before or after the new "moov" is the first one, puts them back (the
// last change first, so that the file stays readable meanwhile), cuts the appended bytes off and
// gives the file its old time: the file is as it was, and the save reports that it failed.

// Writes the tree; false with the reason in `why`. `touched` says whether the file is left
// changed (a refusal touches nothing; a failure whose changes were all put back neither). The file must be
// the one the handle was read from: its size and top-level atoms are compared first, and a file that changed
// is refused. `readBack`, when given, is shown the "moov" atom as it is about to be written, after those
// checks and before anything is written: false (with its reason in `why`) stops the save, and the
// file is not touched.
using Mp4ReadBack = std::function<bool(const QByteArray &moov, QString *why)>;
bool MP4WriteInPlace(Mp4Handle &handle, const QString &path, QString *why, bool *touched,
                     const Mp4ReadBack &readBack = {});
