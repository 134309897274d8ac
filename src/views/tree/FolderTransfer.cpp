/*
 * Plans and carries out copying or moving one folder into a destination folder. plan asks for the
 * destination and hands over to planTo, which checks the destination, may create it, and settles a
 * name clash before producing a Plan. run then renames or copies the tree, and removeSource
 * finishes a move that had to copy. Failures are collected as texts in the Outcome; they are not
 * thrown.
 */
#include "FolderTransfer.h"

#include "platform/files/Shell.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace FolderTransfer {

namespace {

using FileOperations::Operation;

bool nameTaken(const QString &path)
{
    // lstat rather than stat is used, so a dangling link still counts as taking the name.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// "name.1", "name.2", ... beside `target`, as the editor numbers the files it keeps both of.
QString keepBothName(const QString &target)
{
    // Example: with "/d/f" and "/d/f.1" taken, "/d/f.2" is returned. After 100000 taken names the
    // result is empty, and planTo treats that as nothing to do.
    for (int n = 1; n <= 100000; ++n) {
        const QString candidate = target + QLatin1Char('.') + QString::number(n);
        if (!nameTaken(candidate))
            return candidate;
    }
    return {};
}

// Copies the tree below `from` into the new folder `to`, which must not exist yet. False when
// `to` could not be made (then it is not ours to remove).
bool copyTree(const QString &from, const QString &to, std::stop_token stop, Outcome &outcome,
              const std::function<void(int)> &progress)
{
    // mkdir fails on an existing name, so the copy never merges into a folder that is already
    // there.
    if (::mkdir(QFile::encodeName(to).constData(), 0777) != 0) {
        outcome.failures << QStringLiteral("cannot create the folder '%1': %2")
                                .arg(to, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // A cancel returns true because `to` was made, so run removes the partial copy.
        if (stop.stop_requested()) {
            outcome.cancelled = true;
            return true;
        }
        const QString source = it.next();
        const QFileInfo info = it.fileInfo();
        // The entry's path below `from` is appended to `to`: "/s/a/b" with from "/s" and to "/t"
        // gives "/t/a/b".
        const QString target = to + source.mid(from.size());
        platform::ShellResult result;
        if (info.isSymLink()) {
            // A link is copied as the link, never as what it points to.
            char buffer[4096];
            const ssize_t size = ::readlink(QFile::encodeName(source).constData(), buffer, sizeof buffer);
            // A link target that fills the whole buffer may be cut off, so it counts as a failure
            // rather than being copied.
            if (size < 0 || size >= ssize_t(sizeof buffer) ||
                ::symlink(QByteArray(buffer, int(size)).constData(), QFile::encodeName(target).constData()) !=
                    0)
                outcome.failures << QStringLiteral("cannot copy the link '%1'").arg(source);
            continue;
        }
        if (info.isDir()) {
            result = platform::makeFolders(target);
        } else if (info.isFile()) {
            result = platform::copyFile(source, target);
            // Only regular files copied without error count toward progress; folders and links do
            // not.
            if (result.ok() && progress)
                progress(++outcome.copied);
        } else {
            outcome.failures << QStringLiteral("'%1' is not a file or folder; not copied").arg(source);
            continue;
        }
        // A failed entry is recorded and the walk goes on, so one run can report many failures.
        if (!result.ok())
            outcome.failures << result.message;
    }
    return true;
}

} // namespace

std::optional<Plan> plan(Operation operation, const QString &folderIn, FileOperations::Prompts &prompts)
{
    const QString folder = QDir::cleanPath(folderIn);
    // Delete is not a transfer, and a source that is not a folder yields no plan.
    if (operation == Operation::Delete || !QFileInfo(folder).isDir())
        return std::nullopt;
    // The folder picker starts in the folder's parent.
    const std::optional<QString> picked = prompts.pickFolder(QFileInfo(folder).path());
    if (!picked || picked->isEmpty())
        return std::nullopt;
    return planTo(operation, folder, *picked, prompts);
}

std::optional<Plan> planTo(Operation operation, const QString &folderIn, const QString &destinationIn,
                           FileOperations::Prompts &prompts)
{
    const QString folder = QDir::cleanPath(folderIn);
    if (operation == Operation::Delete || !QFileInfo(folder).isDir() || destinationIn.isEmpty())
        return std::nullopt;
    const QString destination = QDir::cleanPath(destinationIn);
    // A kept destination that is not absolute would land wherever the program happens to run.
    if (!QDir::isAbsolutePath(destination)) {
        prompts.reportFailures(operation, 1, {QStringLiteral("'%1' is not a full path").arg(destination)});
        return std::nullopt;
    }
    // A folder cannot go into itself; where it already is, a move has nothing to do.
    if (destination == folder || destination.startsWith(folder + QLatin1Char('/'))) {
        prompts.reportFailures(operation, 1,
                               {QStringLiteral("'%1' lies inside the folder itself").arg(destination)});
        return std::nullopt;
    }
    if (!QFileInfo(destination).isDir()) {
        if (!prompts.askCreateFolder(destination))
            return std::nullopt;
        if (const platform::ShellResult made = platform::makeFolders(destination); !made.ok()) {
            prompts.folderNotCreated(destination, made.message);
            return std::nullopt;
        }
    }
    // Example: folder "/m/a" into "/n" gives the target "/n/a".
    Plan p{operation, folder, destination + QLatin1Char('/') + QFileInfo(folder).fileName()};
    // Moving a folder into its own parent would rename it onto itself.
    if (operation == Operation::Move && p.target == folder)
        return std::nullopt;
    if (nameTaken(p.target)) {
        // Any answer other than keeping both means no plan.
        const FileOperations::Prompts::Clash asked = prompts.askClash(p.target, 1);
        if (asked.answer != FileOperations::ClashAnswer::KeepBoth)
            return std::nullopt;
        p.target = keepBothName(p.target);
        if (p.target.isEmpty())
            return std::nullopt;
    }
    return p;
}

Outcome run(const Plan &plan, std::stop_token stop, const std::function<void(int)> &progress)
{
    Outcome outcome;
    // The test seam stands for a destination on another file system.
    if (plan.operation == Operation::Move && !platform::shellTestSeam().forceCrossDevice.load()) {
        // The rename is tried first. Any status other than cross-device ends the run with its
        // message; cross-device falls through to copying.
        const platform::ShellResult renamed = platform::renameNoReplace(plan.source, plan.target);
        if (renamed.ok()) {
            outcome.renamed = true;
            return outcome;
        }
        if (renamed.status != platform::ShellStatus::CrossDevice) {
            outcome.failures << renamed.message;
            return outcome;
        }
    }
    // A move that reaches this point copies as a plain copy does; run never touches the source.
    const bool made = copyTree(plan.source, plan.target, stop, outcome, progress);
    if (!outcome.ok()) {
        // Whatever was copied goes again; the source stays as it was.
        if (made)
            QDir(plan.target).removeRecursively();
        return outcome;
    }
    // A move done by copying leaves the source in place. The caller calls removeSource once it is
    // ready.
    outcome.sourceToGo = plan.operation == Operation::Move;
    return outcome;
}

bool removeSource(const Plan &plan, QString *why)
{
    // removeRecursively can fail after deleting part of the source; the copy at the target stays
    // whole.
    if (QDir(plan.source).removeRecursively())
        return true;
    if (why)
        *why = QStringLiteral("'%1' was copied to '%2' but could not be removed entirely")
                   .arg(plan.source, plan.target);
    return false;
}

} // namespace FolderTransfer
