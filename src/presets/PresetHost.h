#pragma once

#include "settings/Preset.h"

#include <QList>
#include <QString>

#include <functional>

class CMediaFile;
class CQueueThread;

namespace Presets {

// What running and applying presets asks of the layers above: the user's answers, the editor's
// selection and the file list, the folder tree, the macro output window, and the tools whose
// own layers come later (macro forms, find and replace, playlists, conversion, descriptions).
// The frame registers one at start-up; tests register a scripted one. Every call is made on the
// UI thread: a macro step on a worker reaches the host through CallOnUiThread().
class Host {
public:
    virtual ~Host() = default;

    enum class Icon { Question, Exclamation };
    // An OK/Cancel box; true for OK.
    virtual bool confirm(const QString &text, Icon icon) = 0;
    // An OK box with an exclamation icon.
    virtual void message(const QString &text) = 0;

    // The editor's selection in selection order, and the file list's files from the first row
    // to the last (rows without a file left out).
    virtual QList<CMediaFile *> editorSelection() = 0;
    virtual QList<CMediaFile *> listedFiles() = 0;
    // Renames or moves the selected files by a file-name expression (previewing first when more
    // than one is selected).
    virtual void renameSelection(const QString &expression) = 0;
    // Copies (mode 2) or moves (mode 1) the selected files to a folder, asking first.
    virtual void copyMoveTo(int mode, const QString &folder) = 0;
    virtual void openFolder(const QString &path) = 0;
    // False when the user kept the list (files still busy or unsaved).
    virtual bool clearList() = 0;
    // Whether the file's row went (a pinned row stays, and still counts as done).
    virtual bool removeFromList(CMediaFile *file) = 0;
    virtual void hideFolderTree() = 0;
    virtual void markListedFolders() = 0;
    // Appends a line to the "Macros Output" window.
    virtual void output(const QString &line) = 0;

    // Shows the wait cursor while Apply works (on) and takes it away (off).
    virtual void waitCursor(bool /*on*/) {}

    // --- tools whose layers come later; until they override these, their steps report what
    // they could not do and change nothing.
    // The text a macro's confirmation adds below its question (by default the node's own).
    virtual QString confirmationText(const PPtr &node);
    // A macro form for one file: 1001 skip the file, 1002 stop, anything else go on. By
    // default the program's form broker (MacroForm.h) asks the user.
    virtual int runForm(const PPtr &form, CMediaFile *file, const PPtr &top);
    // Find and replace: the question before a run (false: stop) and whether it works on the
    // selection only, then one file's run.
    virtual bool confirmFindReplace(const PPtr &node, bool *selectedOnly);
    virtual bool findReplace(const PPtr &node, CMediaFile *file);
    virtual void openPlaylist(const QString &path);
    virtual void generatePlaylists(const QString &parameters);
    // Selects the tracks of an audio CD; false when none is found.
    virtual bool findAudioCd();
    virtual void convert(const QString &parameters, bool ripper, const QList<CMediaFile *> &files);
};

void SetHost(Host *host);
Host *GetHost();

// The queue RunOverFiles queues on, set by the start-up (null: the process-wide one).
void SetQueue(CQueueThread *queue);
CQueueThread &GetQueue();
// The queue the start-up set, null when none is.
CQueueThread *GetQueueOrNull();

// Runs `call` on the UI thread and returns when it is done: at once on the UI thread (or when
// there is no application object), else through a queued call the worker waits for. After
// RefuseUiCalls() a worker's call is not made and the answer is false, and macro forms are
// answered Skip (waiting ones too), so that a stopping queue
// never waits for a UI thread that waits for it.
bool CallOnUiThread(const std::function<void()> &call);
void RefuseUiCalls(bool refuse);

// Lets the action queue run presets: its preset actions call Run on their workers. Registered
// while it exists.
class QueueRunner;
void RegisterQueueRunner();
void UnregisterQueueRunner();

// Queues `node` for each file of the editor's selection (`selectedOnly`) or of the file list,
// at the back of the queue.
void RunOverFiles(const PPtr &node, bool selectedOnly);

} // namespace Presets
