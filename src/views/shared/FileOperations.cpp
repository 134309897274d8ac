/*
 * Plans and carries out copy, move and trash of media files. plan() asks the Prompts for the
 * destination and the confirmation, checks all target names at once through the caller's Aside,
 * then walks the files, asking about each clash, and yields steps with final targets. run()
 * carries the steps out on any thread, checking the stop token between steps and numbering a name
 * taken meanwhile instead of overwriting it. Delete asks nothing in plan().
 */
#include "FileOperations.h"

#include "EditorCommit.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace FileOperations {

namespace {

const char *verbOf(Operation operation)
{
    return operation == Operation::Move ? "move" : "copy";
}

bool nameTaken(const QString &path)
{
    struct stat st;
    // lstat counts any directory entry as taken, a dangling symbolic link included.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Another file of the plan already aims at the name.
bool plannedBefore(const std::vector<Step> &steps, const QString &target)
{
    return std::any_of(steps.begin(), steps.end(), [&](const Step &s) { return s.target == target; });
}

// A free name beside `target`, "name.N.ext", that no earlier step takes either.
QString keepBothName(const std::vector<Step> &steps, const QString &target)
{
    // "/d/song.mp3" gives stem "/d/song" and extension ".mp3", so candidates run "/d/song.1.mp3",
    // "/d/song.2.mp3"; with dot > 0 required, ".hidden" keeps its whole name as stem and gets
    // "/d/.hidden.1".
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QString name = target.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = target.left(slash + 1) + (dot > 0 ? name.left(dot) : name);
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // Bounded, as the file-operations module bounds its own numbering.
    for (int n = 1; n <= 100000; ++n) {
        const QString candidate = stem + QLatin1Char('.') + QString::number(n) + extension;
        if (!nameTaken(candidate) && !plannedBefore(steps, candidate))
            return candidate;
    }
    // Empty after 100000 tries; plan() then drops that file without a step.
    return {};
}

// Runs the looks where the caller wants them.
void look(const Aside &aside, const std::function<void()> &looks)
{
    if (aside)
        aside(looks);
    else
        looks();
}

// Asks for the folder and its creation; empty when the user stepped back.
QString destinationFolder(const std::vector<CMediaFile *> &files, const QString &given, Prompts &prompts,
                          const Aside &aside)
{
    QString folder = given;
    if (folder.isEmpty()) {
        // The picker starts at the first file's location; plan() has already returned on an empty
        // list.
        const std::optional<QString> picked = prompts.pickFolder(files.front()->GetField(FieldLocation));
        if (!picked || picked->isEmpty())
            return {};
        folder = *picked;
    }
    folder = QDir::cleanPath(folder);
    bool isFolder = false;
    // The check runs through aside, e.g. on a worker, while the questions stay on the calling
    // thread.
    look(aside, [&] { isFolder = QFileInfo(folder).isDir(); });
    if (!isFolder) {
        if (!prompts.askCreateFolder(folder))
            return {};
        platform::ShellResult made;
        look(aside, [&] { made = platform::makeFolders(folder); });
        // The reason reaches the user and the whole plan is abandoned.
        if (!made.ok()) {
            prompts.folderNotCreated(folder, made.message);
            return {};
        }
    }
    return folder;
}

} // namespace

QString confirmationText(Operation operation, int count, const QString &destination)
{
    return QStringLiteral("Are you sure you want to %1 %2 file%3 to\n%4")
        .arg(QString::fromLatin1(verbOf(operation)))
        .arg(count)
        .arg(count >= 2 ? QStringLiteral("s") : QString())
        .arg(destination);
}

std::optional<Plan> plan(Operation operation, const std::vector<CMediaFile *> &files, const QString &folder,
                         Prompts &prompts, QStringList &recent, const Aside &aside)
{
    if (files.empty())
        return std::nullopt;
    Plan p;
    p.operation = operation;
    // Every file gets a step with an empty target, with no folder, confirmation or clash question.
    if (operation == Operation::Delete) {
        for (CMediaFile *file : files)
            p.steps.push_back({file, file->GetFilePath(), QString()});
        return p;
    }

    p.destination = destinationFolder(files, folder, prompts, aside);
    if (p.destination.isEmpty())
        return std::nullopt;
    if (!prompts.confirm(confirmationText(operation, int(files.size()), p.destination)))
        return std::nullopt;

    std::optional<ClashAnswer> forAll;
    int clashesLeft = 0;
    std::vector<QString> sources;
    std::vector<QString> targets;
    for (CMediaFile *file : files) {
        sources.push_back(file->GetFilePath());
        targets.push_back(p.destination + QLatin1Char('/') + QFileInfo(sources.back()).fileName());
    }
    // One look a name, all before the first question.
    std::vector<char> taken(targets.size(), 0);
    // One aside call fills every taken flag, so the disk is looked at once before the first
    // question.
    look(aside, [&] {
        for (size_t i = 0; i < targets.size(); ++i)
            taken[i] = nameTaken(targets[i]);
    });
    // Counts targets that exist or repeat an earlier target, leaving out those equal to their
    // source: "/x/a.mp3" and "/y/a.mp3" into an empty "/d" count 1 clash, the second.
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i] != sources[i] &&
            (taken[i] || std::count(targets.begin(), targets.begin() + qsizetype(i) + 1, targets[i]) > 1))
            ++clashesLeft;
    for (size_t i = 0; i < files.size(); ++i) {
        const QString &source = sources[i];
        QString target = targets[i];
        if (operation == Operation::Move && target == source)
            continue; // already there
        if (taken[i] || plannedBefore(p.steps, target)) {
            // Once the user has answered for all, later clashes take that answer without asking.
            ClashAnswer answer = forAll ? *forAll : ClashAnswer::Cancel;
            if (!forAll) {
                const Prompts::Clash asked = prompts.askClash(target, clashesLeft);
                answer = asked.answer;
                if (asked.forAllClashes)
                    forAll = answer;
            }
            // Lowered for each clash, asked or not, so the next question's "other N files" stays
            // right.
            --clashesLeft;
            if (answer == ClashAnswer::Cancel)
                return std::nullopt;
            if (answer == ClashAnswer::Skip)
                continue;
            // The new name avoids both the disk and earlier steps' targets, so two kept copies
            // never share a number.
            look(aside, [&] { target = keepBothName(p.steps, target); });
            if (target.isEmpty())
                continue;
        }
        p.steps.push_back({files[i], source, target});
    }
    // Only a plan that stands reaches the recent list; a cancelled one leaves it as it was.
    EditorCommit::AddToRecentList(recent, p.destination);
    return p;
}

Outcome run(const Plan &plan, std::stop_token stop, const std::function<void(int done)> &progress)
{
    Outcome outcome;
    for (const Step &step : plan.steps) {
        // Checked before each step, so a step under way finishes and the later ones stay
        // unattempted.
        if (stop.stop_requested()) {
            outcome.cancelled = true;
            break;
        }
        ++outcome.attempted;
        if (plan.operation == Operation::Delete) {
            if (step.file->DeleteFile())
                ++outcome.done;
            else
                outcome.failures << QStringLiteral("cannot move '%1' to the trash").arg(step.source);
        } else {
            QString target = step.target;
            platform::ShellResult result;
            // A name taken since the plan was made is numbered, never replaced.
            for (int attempt = 0; attempt < 3; ++attempt) {
                result = plan.operation == Operation::Move ? step.file->MoveTo(target)
                                                           : platform::copyFile(step.source, target);
                if (result.status != platform::ShellStatus::TargetExists)
                    break;
                target = platform::uniqueName(target);
                if (target.isEmpty())
                    break;
            }
            // attempted counts steps tried, done only the successful ones, and failures holds one
            // message per failed step.
            if (result.ok())
                ++outcome.done;
            else
                outcome.failures << result.message;
        }
        // progress hears the steps attempted so far, failures included.
        if (progress)
            progress(outcome.attempted);
    }
    return outcome;
}

} // namespace FileOperations
