#pragma once

#include <QStringList>

class CdAudioDrives;
class CMainFrame;
class ProgramObjects;

// Whether the start-up connected every part the window and the lower layers call through: the
// required members of every hooks struct (as each struct's own table lists them) and the single
// registration points. A build that leaves one empty would run with a feature silently missing,
// so the program refuses to run then. UI thread, once the main window exists.
namespace StartUpCheck {

struct Report {
    QStringList unfilled;  // "owner.member" or the registration's name, in the order checked
    QStringList duplicate; // table entries naming a member a second time
    int checked = 0;       // required hooks and registrations looked at
    bool isComplete() const { return unfilled.isEmpty() && duplicate.isEmpty(); }
};

// `objects`: the program-wide objects; `drives`: the CD drives the start-up made for the file list.
Report run(const ProgramObjects &objects, CdAudioDrives &drives, CMainFrame &frame);

} // namespace StartUpCheck
