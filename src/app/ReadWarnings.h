#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The one balloon that says which listed files' tags could not be read, or were found damaged,
// and why, and which files' new names were numbered or cut. A folder read (or renamed) at once
// raises one warning a file; each comes to the lines of the balloon that still shows, under its
// message, rather than being lost behind the first. UI thread only.
class ReadWarnings {
public:
    // The balloon lists this many reasons and counts the rest (all of them are in the log).
    static constexpr int kLinesShown = 12;

    // Whether the message is one this balloon gathers.
    static bool gathers(unsigned stringId);

    // Adds a reason under the message; `stillShown`: the balloon of the last add still shows (one
    // gone since starts a new list). Returns the balloon's new text, or "" when it says it already.
    // `group`: the part the reason goes in (a message id, or a key of its own).
    QString add(unsigned group, const QString &message, const QString &detail, bool stillShown);

private:
    struct Group {
        unsigned id = 0;
        QString message;
        QStringList details;
    };
    std::vector<Group> m_groups;
};
