#pragma once

#include <QString>

#include <cstdint>

class CMediaFile;
class CSmartBuffer;

// What the media layer asks of the layers above it (the panes, the action queue, the file-name
// analyser, the frame's error report, the clean-up of emptied folders). Each is registered at start-up by the
// layer that implements it; until then the media layer works without it (no views to refresh, actions run at
// once on the calling thread, no suggestions from file names).
namespace MediaServices {

class Views {
public:
    virtual ~Views() = default;
    virtual int listCount() const = 0;
    // The file's row in the file list, -1 when not listed.
    virtual int listIndexOf(const CMediaFile *file) const = 0;
    virtual bool listRowHolds(int row, const CMediaFile *file) const = 0;
    virtual int selectionCount() const = 0;
    // 1-based position in the editor's selection, 0 when not selected.
    virtual int selectionOrderOf(const CMediaFile *file) const = 0;
    // Refreshes from any thread; implementations queue to the UI thread.
    virtual void refreshListRow(CMediaFile *file) = 0;
    virtual void refreshEditor(CMediaFile *file) = 0;
    // Drops the file from the list, the editor's selection and the player (a reload).
    virtual void detach(CMediaFile *file) = 0;
    // Rows the editor has switched off are skipped by case changes and accepted suggestions.
    virtual bool isEditorRowDisabled(int row) const = 0;
};

// The codes of the queue's actions.
enum ActionCode : uint16_t {
    ActionRead = 1,
    ActionComplete = 2,
    ActionSave = 3,
    ActionMove = 4,
    ActionSetPicture = 5,
    ActionPreset = 6,
    ActionReset = 7,
    ActionReadBack = 8, // the file changed on disk: its values are read again
};

class Actions {
public:
    virtual ~Actions() = default;
    // Queues action `code` of the file (1 read, 2 complete, 3 save, 4 move, 7 reset, 8 read back).
    virtual void queue(CMediaFile *file, int code) = 0;
    // Queues the setting of the file's picture; false when this queue cannot, and the caller
    // sets it at once.
    virtual bool queueSetPicture(CMediaFile * /*file*/, const CSmartBuffer & /*picture*/) { return false; }
    // Cancels the file's pending actions; with `wait`, also waits for the running one.
    virtual void cancel(CMediaFile *file, bool wait) = 0;
};

class Suggestions {
public:
    virtual ~Suggestions() = default;
    virtual void learn(CMediaFile *file) = 0;
    // Applies the analyser's suggestions for missing title, artist and album.
    virtual void apply(CMediaFile *file) = 0;
};

// The message under which the names a rename or move cut to fit are listed (one report a file,
// the new name as its detail).
inline constexpr int kNameCutMessage = 231;

// What a failed save left of its file.
enum class SaveFailure {
    NotWritten, // the file is byte for byte as it was
    Damaged,    // as NotWritten: the file's tag is damaged, and a save would lose what is not read
    Gone,       // the file is no longer there
    Changed,    // the file was written, but does not hold every change as the window shows it
};

class Errors {
public:
    virtual ~Errors() = default;
    // Shown on the UI thread as a warning balloon; callable from any thread. `detail` is the
    // reason the failed operation gave (naming the file), shown below the message; may be empty.
    virtual void report(int stringId, const QString &detail) = 0;
    // A file did not keep a value it was given: `sentence` names the file, the attribute and why
    // (UnkeptValues). Said where the user looks, whichever path set the value; any thread.
    virtual void notKept(const QString &sentence) = 0;
    // Undo Rename could not put a file back: `sentence` names it and says why. Any thread.
    virtual void notPutBack(const QString &sentence) = 0;
    // A save of a file's edits failed; `reason` names the file and why. Said with the others
    // that failed, each under what became of its file (see SaveFailure). Any thread.
    virtual void saveFailed(SaveFailure kind, const QString &reason)
    {
        (void)kind;
        report(215, reason);
    }
};

class Folders {
public:
    virtual ~Folders() = default;
    // A move took a file out of `folder`, which may be empty now; the clean-up decides. Any thread.
    virtual void folderLeft(const QString &folder) = 0;
};

void setViews(Views *views);
void setActions(Actions *actions);
void setSuggestions(Suggestions *suggestions);
void setErrors(Errors *errors);
void setFolders(Folders *folders);
Views *views();
Actions *actions();
Suggestions *suggestions();
Errors *errors();
Folders *folders();

} // namespace MediaServices
