#pragma once

#include "settings/Preset.h"

#include <QString>
#include <QStringList>

class CMediaFile;

// What saving, moving and the action queue ask of the layers above the media layer: the player
// lets go of a file while it is written, the file list ignores the change notifications our own
// writes cause, the presets layer runs presets, the expression engine evaluates query texts, and
// the frame and the info pane hear about the queue and about web lookups, and the file list
// previews a change. Each is registered at
// start-up by the layer that implements it; until then the operations do without it. Every
// call may come from a queue worker.
namespace OperationServices {

class Player {
public:
    virtual ~Player() = default;
    // Called only for a file the player holds; playback pauses and the file is let go.
    virtual void suspendForSave(CMediaFile *file) = 0;
    virtual void resumeAfterSave(CMediaFile *file) = 0;
};

class ChangeFilter {
public:
    virtual ~ChangeFilter() = default;
    // While suppressed, changes of `path` (a file, or a folder ending in "/") are our own.
    virtual void suppress(const QString &path, bool on) = 0;
};

class PresetRunner {
public:
    virtual ~PresetRunner() = default;
    // Runs a preset or macro on one file on the calling thread; it reports its own failures.
    virtual void run(const Presets::PPtr &preset, CMediaFile *file) = 0;
};

class Expressions {
public:
    virtual ~Expressions() = default;
    // The text of a dynamic expression evaluated for the file.
    virtual QString evaluate(const QString &expression, const CMediaFile *file) = 0;
};

enum class WebLookup { Lyrics, Picture };
// How a web search of one file ended: something found, nothing found, or no answer from the
// service at all (no network, a wrong address), which no change to the file's tags would mend.
enum class LookupEnd { Found, NotFound, ServiceUnreachable };

class Panes {
public:
    virtual ~Panes() = default;
    // The number of files the queue is busy with changed (the frame's status pane shows it).
    virtual void queueStatusChanged() = 0;
    // A lyrics or picture search of the file ended (the info pane shows the result).
    virtual void webLookupDone(CMediaFile *file, WebLookup kind, LookupEnd end) = 0;
};

// The file list's preview of a change before it is made: the cells a dragged value would
// change. Registered by the layer that draws it; UI thread only.
class ChangePreview {
public:
    virtual ~ChangePreview() = default;
    // A value is dragged: `text`, from attribute `sourceAttribute` (0 for none) of list row
    // `sourceRow` (-1 for none); `extra` as the drag carries it.
    virtual void beginDrag(const QString &text, int sourceAttribute, int sourceRow, const QString &extra) = 0;
    // Marks the cells a drop would change: list row `row` (-1: every selected row) in the
    // attribute's column; `effect` 0 none, 1 copy, 2 move, 4 link.
    virtual void setDropTarget(int row, int attribute, int effect) = 0;
    // Ends any preview.
    virtual void stop() = 0;
    // A value of `attribute` is being typed into an edit; `mode` 1: the text is an expression
    // set on every selected file. The typed text follows through editPreviewText; stop() ends it.
    virtual void beginEditPreview(int /*attribute*/, int /*mode*/) {}
    virtual void editPreviewText(const QString & /*text*/) {}
};

void setPlayer(Player *player);
void setChangeFilter(ChangeFilter *filter);
void setPresetRunner(PresetRunner *runner);
void setExpressions(Expressions *expressions);
void setPanes(Panes *panes);
void setChangePreview(ChangePreview *preview);
Player *player();
ChangeFilter *changeFilter();
PresetRunner *presetRunner();
Expressions *expressions();
Panes *panes();
ChangePreview *changePreview();

// Suppresses the file list's change notifications of the paths for its lifetime.
class SuppressChanges {
public:
    explicit SuppressChanges(QStringList paths);
    ~SuppressChanges();
    SuppressChanges(const SuppressChanges &) = delete;
    SuppressChanges &operator=(const SuppressChanges &) = delete;

private:
    QStringList m_paths;
};

// Lets the player pause a file it holds for its lifetime.
class SuspendPlayer {
public:
    explicit SuspendPlayer(CMediaFile *file);
    ~SuspendPlayer();
    SuspendPlayer(const SuspendPlayer &) = delete;
    SuspendPlayer &operator=(const SuspendPlayer &) = delete;

private:
    CMediaFile *m_file = nullptr; // null when the player did not hold it
};

} // namespace OperationServices
