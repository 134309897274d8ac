#pragma once

#include "CdInfoLookup.h"

class CMainFrame;
namespace TagFromWeb {
class TagWebDbSourceList;
}

// Get CD Info for the frame: the web lookup by disc id, and the way in for the file list's
// automatic start.
namespace CdInfoService {

// The lookup FrameOnline's Get CD Info runs on its worker. The record found is written into the
// frame's listed tracks on the UI thread, which owns the list; a frame gone by then gets nothing.
// The databases are those of `sources` (none: the process-wide list).
CdInfoLookup::LookupCd makeLookup(CMainFrame &frame, TagFromWeb::TagWebDbSourceList *sources = nullptr);

// Queues a lookup of the drive on the frame's Get CD Info worker; nothing when it has none.
// UI thread.
void request(CMainFrame &frame, const QString &drive);

} // namespace CdInfoService
