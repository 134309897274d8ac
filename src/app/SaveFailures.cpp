/*
 * Turns a list of failed saves into the window's and the log's text. closeReport and logLines both
 * walk the kinds in kKinds order and, within a kind, the files in the order given, so files of one
 * kind come together even when the list mixes them. Both use lineOf to join a file's path to its
 * reason. heading and groupKey serve the balloon, which gathers each kind's reasons under its own
 * key.
 */
#include "SaveFailures.h"

#include <array>

using MediaServices::SaveFailure;

namespace SaveFailures {

namespace {

// The order the parts are said in.
constexpr std::array kKinds = {SaveFailure::NotWritten, SaveFailure::Damaged, SaveFailure::Gone,
                               SaveFailure::Changed};

// NotWritten and Damaged share an ending, since both left the file as it was.
QString ending(SaveFailure kind)
{
    switch (kind) {
    case SaveFailure::NotWritten:
    case SaveFailure::Damaged:
        return QStringLiteral(
            "These files were not written: each was left as it was, and its changes were not "
            "saved.");
    case SaveFailure::Gone:
        return QStringLiteral("The changes of these files were not saved.");
    case SaveFailure::Changed:
        return QStringLiteral("Their changes stay unsaved.");
    }
    // Reached only for a value outside the enum's named kinds; gives an empty ending.
    return {};
}

// The log's word for a file of the kind.
QString logWord(SaveFailure kind)
{
    switch (kind) {
    case SaveFailure::NotWritten:
        return QStringLiteral("not written");
    case SaveFailure::Damaged:
        return QStringLiteral("not written (damaged tag)");
    case SaveFailure::Gone:
        return QStringLiteral("gone");
    case SaveFailure::Changed:
        return QStringLiteral("written, but not as shown");
    }
    return {};
}

// The file's line: its reason, after its path where the reason names it by its name alone.
QString lineOf(const File &f)
{
    // Path "/m/a.mp3" with reason "tag too large" gives "/m/a.mp3: tag too large"; a reason
    // already holding the path, or a file with no path, stays as it is.
    return f.path.isEmpty() || f.reason.contains(f.path) ? f.reason
                                                         : QStringLiteral("%1: %2").arg(f.path, f.reason);
}

} // namespace

unsigned groupKey(SaveFailure kind)
{
    // Each kind gets its own key above 0x10000, one per enum value.
    return 0x10000u + unsigned(kind);
}

QString heading(SaveFailure kind)
{
    switch (kind) {
    case SaveFailure::NotWritten:
        return QStringLiteral("Could not Save one or more files:");
    case SaveFailure::Damaged:
        return QStringLiteral(
            "Could not Save one or more files: their tags are damaged, and a save would lose "
            "what Plintor cannot read of them:");
    case SaveFailure::Gone:
        return QStringLiteral("Could not Save one or more files: they are gone (another program deleted or "
                              "moved them):");
    case SaveFailure::Changed:
        return QStringLiteral("Could not Save one or more files as shown: they were written, but do not hold "
                              "every change:");
    }
    return {};
}

QString closeReport(const std::vector<File> &files, qsizetype shown)
{
    QStringList parts;
    // A kind with no files gives no part at all, so an empty list gives an empty report.
    for (SaveFailure kind : kKinds) {
        QStringList reasons;
        for (const File &f : files) {
            if (f.kind == kind)
                reasons << lineOf(f);
        }
        if (reasons.isEmpty())
            continue;
        // With shown 12 and 15 reasons, the part lists 12 and ends with "(and 3 more: see the
        // log)".
        QStringList lines = reasons.mid(0, shown);
        if (reasons.size() > shown)
            lines << QStringLiteral("(and %1 more: see the log)").arg(reasons.size() - shown);
        // Each part is its heading, a blank line, its lines, a blank line and its ending; parts
        // are split by blank lines too.
        parts << heading(kind) + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')) +
                     QStringLiteral("\n\n") + ending(kind);
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString logLines(const std::vector<File> &files)
{
    QStringList lines;
    // Unlike the close report, nothing is capped: every file gets its own line, indented and led
    // by its kind's log word.
    for (SaveFailure kind : kKinds) {
        for (const File &f : files) {
            if (f.kind == kind)
                lines << QStringLiteral("  %1: %2").arg(logWord(kind), lineOf(f));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace SaveFailures
