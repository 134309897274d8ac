#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stop_token>
#include <vector>

class CMediaFile;

// What committing a tag editor row does, without a widget: whether an ended edit commits, the
// typed text compiled as a dynamic expression and evaluated for every selected file, whether a
// rename has anything to do, and the recent-expressions list.
namespace EditorCommit {

// How an in-place edit ended.
struct EndOfEdit {
    bool apply = false; // applied (Enter, Tab, a click away), not cancelled
    int selectedFiles = 0;
    bool rowDisabled = false;
    bool textChanged = false; // the text differs from the one the edit began with
    bool suggestion = false;  // the first selected file's value is an automatic suggestion
};

// Whether the edit's text is committed. An unchanged text commits nothing, however the edit
// ended, so that clicking into a row of several files and away again never rewrites their
// values (a common value ignores letter case and empty values); the one exception is a single
// file's suggestion accepted as it stands.
bool shouldCommit(const EndOfEdit &end);

struct Applied {
    bool constant = false; // the text named no attribute: every file got the text itself
    int changedFiles = 0;
    bool stopped = false; // the reading was stopped: no file changed
};

// Runs `work` on another thread while the window goes on, and returns once it is done; false
// when the user stopped it (the work sees the stop).
using Aside = std::function<bool(const std::function<void(std::stop_token)> &work)>;

// Compiles `text` for `attribute` and sets what it yields for each file, in order; a file that
// changed refreshes its list row (the editor refreshes itself). A file whose tag cannot keep the
// value is left as it is, and the media file says why. A text that does not compile as an
// expression yields itself. When the expression reads a value of a file not in memory yet (the
// file must be parsed, which waits while a save holds it), every value is worked out through
// `aside` and set afterwards on this thread; stopped there, nothing is set.
Applied applyExpression(const std::vector<CMediaFile *> &files, int attribute, const QString &text,
                        const Aside &aside = {});

// A committed row 1 to 7: applies the text; an expression joins the recent expressions, and a
// plain artist or album name is taught to the file-name analyser.
Applied commitField(const std::vector<CMediaFile *> &files, int attribute, const QString &text,
                    QStringList &recentExpressions, const Aside &aside = {});

// Moves `text` to the head of a recent list (an equal entry moves, else the oldest of more than
// ten entries goes), so the list holds at most eleven.
void AddToRecentList(QStringList &list, const QString &text);

// Whether renaming by this expression has nothing to do: it is empty or keeps every name.
bool isRenameNoOp(const QString &expression);

} // namespace EditorCommit
