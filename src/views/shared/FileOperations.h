#pragma once

#include "platform/files/Shell.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

class CMediaFile;

// Copy To, Move To and delete of the tag editor's selected files, without a widget: the
// questions, the plan of what goes where, and the run of it. A name taken at the destination is
// never overwritten: the user skips the file or keeps both (the new one numbered). A moved file
// keeps its object, row and edits under its new path; a deleted one goes to the trash, and one
// the trash refuses stays where it is. Planning runs on the UI thread, its looks at the disk
// where the caller says; run() on any thread.
namespace FileOperations {

enum class Operation { Move = 1, Copy = 2, Delete = 3 };

// "Are you sure you want to move 2 files to" and the destination on the next line.
QString confirmationText(Operation operation, int count, const QString &destination);

enum class ClashAnswer { Skip, KeepBoth, Cancel };

// The questions a plan asks; the program shows dialogs, tests answer from a script.
class Prompts {
public:
    virtual ~Prompts() = default;
    // The destination folder, starting at `start`; nullopt when cancelled.
    virtual std::optional<QString> pickFolder(const QString &start) = 0;
    // The destination does not exist: create it?
    virtual bool askCreateFolder(const QString &folder) = 0;
    virtual void folderNotCreated(const QString &folder, const QString &why) = 0;
    virtual bool confirm(const QString &text) = 0;
    struct Clash {
        ClashAnswer answer = ClashAnswer::Cancel;
        bool forAllClashes = false; // the same for the remaining clashes
    };
    // `target` is taken by another file.
    virtual Clash askClash(const QString &target, int clashesLeft) = 0;
    // The files that could not be moved, copied or trashed.
    virtual void reportFailures(Operation operation, int count, const QStringList &messages) = 0;
};

struct Step {
    CMediaFile *file = nullptr;
    QString source;
    QString target; // empty for a delete
};

struct Plan {
    Operation operation = Operation::Copy;
    QString destination;
    std::vector<Step> steps;
};

// Asks what the operation needs (the folder, its creation, the confirmation, the clashes) and
// plans it. Nullopt when nothing is to happen: no files, a cancelled question or a failed
// creation. `recent` (the recent destinations) receives the destination once the plan stands.
// `aside` runs each of the plan's looks at the disk (whether the folder is there, its creation,
// which names are taken) and returns when it is done: the window runs them on a worker, as a
// slow disk takes seconds for each, and asks its questions between them. The files must stay
// alive meanwhile (callers pin them). Without `aside` the looks run in place.
using Aside = std::function<void(const std::function<void()> &looks)>;
std::optional<Plan> plan(Operation operation, const std::vector<CMediaFile *> &files, const QString &folder,
                         Prompts &prompts, QStringList &recent, const Aside &aside = {});

struct Outcome {
    int done = 0;
    int attempted = 0;
    bool cancelled = false;
    QStringList failures;
};
// Carries the plan out, step by step, until `stop` is requested; `progress` hears the number of
// steps done after each. The plan's files must stay alive for the run (callers pin them).
Outcome run(const Plan &plan, std::stop_token stop, const std::function<void(int done)> &progress = {});

} // namespace FileOperations
