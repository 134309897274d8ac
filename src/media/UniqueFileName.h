#pragma once

class QString;

namespace Transcoding {

// Fits a path into the file system's limits (255 bytes a name, 4096 a path): a longer name
// loses the end of its title, keeps its extension and gets a free numbered name. True when the
// path fits (changed or not); false, unchanged, when even the extension alone cannot fit.
bool TrimLongFilePath(QString *path);

// Sets `path` to the first free numbered form of itself: "song.mp3" becomes "song.1.mp3" (the
// given name is never kept: the caller asks because it is taken), "song.3.mp3" counts on to
// "song.4.mp3". Only a proposal: the no-replace rename is what guarantees nothing is replaced.
void MakeUniqueFileName(QString *path);

} // namespace Transcoding
