#pragma once

class QThreadPool;

namespace platform {

// The workers of the program's own jobs: reads and sorts of listed files, pictures decoded and
// written, the desktop's opener started, a typed value kept aside made an edit. Never Qt's global
// pool: Qt's raster engine draws a tall line or fill in parts on that pool and waits for them on
// the window's thread, so a job of ours there that waits for a slow disk or a save would hold the
// window's paint (on two processors, two such jobs are the whole pool). As many workers as Qt's
// pool and at least four; the application's end waits for the jobs running, as it does for Qt's.
// Any thread.
QThreadPool *jobPool();

} // namespace platform
