#pragma once

#include "media/MediaServices.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the window says of saves that failed: each file with its own reason, under what became of
// the file. "Not written" is said only of files left byte for byte as they were; a damaged tag,
// a file gone and a file a save changed without holding every change each have their own part.
// No widgets: the close report, the session's log lines and the balloon's parts come from here.
namespace SaveFailures {

struct File {
    MediaServices::SaveFailure kind = MediaServices::SaveFailure::NotWritten;
    QString path;
    QString reason; // names the file, by its name or its path
};

// The key under which the balloon gathers the reasons of one kind (ReadWarnings::add), apart
// from every message id.
unsigned groupKey(MediaServices::SaveFailure kind);
// The line above the reasons of that kind, in the balloon and in the close report.
QString heading(MediaServices::SaveFailure kind);

// The report of the saves the close could not do: a part for each kind, each file's reason in it
// (up to `shown` a part, the rest counted).
QString closeReport(const std::vector<File> &files, qsizetype shown = 12);
// The same for the log (stderr), every file on a line of its own.
QString logLines(const std::vector<File> &files);

} // namespace SaveFailures
