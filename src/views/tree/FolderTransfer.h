#pragma once

#include "views/shared/FileOperations.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

// Copy To and Move To of a whole folder from the folder tree. The folder keeps its name inside
// the destination; a name taken there is never replaced: the user skips, keeps both (the new
// folder numbered) or cancels. A move within one file system is a single rename; across file
// systems the folder is copied, and the source goes only after every file of it was copied.
namespace FolderTransfer {

struct Plan {
    FileOperations::Operation operation = FileOperations::Operation::Copy;
    QString source;
    QString target; // the folder's new path
};

// Asks for the destination and about a clash; nullopt when nothing is to happen (cancelled,
// skipped, or a destination inside the folder itself, which is reported).
std::optional<Plan> plan(FileOperations::Operation operation, const QString &folder,
                         FileOperations::Prompts &prompts);
// As plan, with the destination already chosen (a recent or favourite folder): asks only about
// a missing destination and a clash.
std::optional<Plan> planTo(FileOperations::Operation operation, const QString &folder,
                           const QString &destination, FileOperations::Prompts &prompts);

struct Outcome {
    bool renamed = false;    // a move done by one rename: nothing is left to remove
    bool sourceToGo = false; // a move across file systems copied everything: remove the source
    bool cancelled = false;
    int copied = 0; // files copied
    QStringList failures;
    bool ok() const { return failures.isEmpty() && !cancelled; }
};

// Carries the plan out on any thread; `progress` hears the number of files copied. A copy that
// fails or is cancelled leaves the source as it was.
Outcome run(const Plan &plan, std::stop_token stop, const std::function<void(int copied)> &progress = {});

// The last step of a move across file systems, once the listed files follow the new path.
[[nodiscard]] bool removeSource(const Plan &plan, QString *why = nullptr);

} // namespace FolderTransfer
