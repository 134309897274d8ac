#pragma once

#include "platform/SmartBuffer.h"
#include "web/TagWebRecord.h"

namespace TagFromWeb {

// What one Tag From Web lookup holds besides its widgets: the record and the picture downloaded
// for it. The dialog and the CD lookup on its worker both use one; it never makes a window.
class TagWebSession {
public:
    // Downloads the record's picture (same size cap and decode limits as the picture finder)
    // into m_picture as JPEG; false, with m_picture empty, when there is none to be had.
    bool DownloadPicture();

    TagWebRecord m_record;
    CSmartBuffer m_picture;
};

} // namespace TagFromWeb
