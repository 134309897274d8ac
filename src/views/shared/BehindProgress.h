#pragma once

#include <QString>

#include <functional>
#include <stop_token>

class QWidget;

namespace BehindProgress {

// Work that reports how many of its steps it has done; a stop asked for means Cancel was pressed.
using Work = std::function<void(std::stop_token stop, const std::function<void(int done)> &progress)>;

// Runs `work` on a thread of its own while the window's events go on, behind a window-modal
// progress dialog ("FileOperationProgress") over `owner` that shows once the work has taken half
// a second: a disk may take seconds for each file, and a file's lock as long as a save holds it.
// `total` steps make the bar (0: a bar that only says it is busy); Cancel asks the work to stop,
// and is not offered when `cancellable` is false. Returns when the work has ended. UI thread.
void run(QWidget *owner, const QString &label, int total, const Work &work, bool cancellable = true);

} // namespace BehindProgress
