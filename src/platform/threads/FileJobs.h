#pragma once

class QThreadPool;

namespace platform {

// The workers of jobs that may wait for a file: a value read while a save holds the file's
// back-end (seconds, for a large file), a sort that reads every listed file, a typed value made
// an edit once the save lets go. Never Qt's global pool: Qt's raster engine draws a long line or
// fill in parts on that pool and waits for the parts on the window's thread, so jobs of ours
// waiting there for a save would hold the window's paint (on two processors, two such jobs are
// the whole pool). At least four workers, however few processors: those waiting on one held
// file leave room for the reads of the others. The application's end waits for the jobs
// running, as it does for Qt's pool. Any thread.
QThreadPool *fileJobs();

} // namespace platform
