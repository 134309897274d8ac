#pragma once

#include <QStringList>

class CdAudioDrives;
class CMainFrame;
class ProgramObjects;

// Whether the start-up connected every part the window and the lower layers call through: the
// required members of every hooks struct (as each struct's own table lists them), the single
// registration points, the program's queue in each part that runs work on it, and a handler for
// every command the menus and keys dispatch. What is looked for is said by the parts that call
// through, never by the start-up that connects them, so that a registration the start-up drops
// cannot take its check with it. A build that leaves one empty would run with a feature silently
// missing, so the program refuses to run then. UI thread, once the main window exists.
namespace StartUpCheck {

struct Report {
    QStringList unfilled;  // "owner.member", the registration's name or "command <id> (<text>)", in order
    QStringList duplicate; // table entries naming a member a second time
    int checked = 0;       // required hooks and registrations looked at
    // Parts installed beside the program that it runs without, each with what is lost: said at
    // the start, and the program runs all the same.
    QStringList missing;
    bool isComplete() const { return unfilled.isEmpty() && duplicate.isEmpty(); }
};

// `objects`: the program-wide objects; `drives`: the CD drives the start-up made for the file list.
Report run(const ProgramObjects &objects, CdAudioDrives &drives, CMainFrame &frame);

} // namespace StartUpCheck
