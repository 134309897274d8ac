#pragma once

#include <QByteArray>

class QMimeData;

// Image data another program offers (on the clipboard, in a drag): its bytes in a format that
// can be read, JPEG and PNG first (tags keep those as they are). Nothing is decoded: a large
// picture takes a second to decode, which a worker does. Empty when no such format is offered
// (image data of our own program's, only there as a picture). UI thread, as the data is.
namespace OfferedPicture {

QByteArray bytes(const QMimeData &data);

} // namespace OfferedPicture
