#pragma once

#include "media/OperationServices.h"
#include "settings/CommandIds.h"
#include "settings/VarMap.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>

class CMediaDynamicString;
class CMediaFile;
class PlaybackEngine;

// The rows the player plays: the file list as the player sees it.
class PlayerList {
public:
    virtual ~PlayerList() = default;
    virtual int rowCount() const = 0;
    virtual CMediaFile *fileAt(int row) const = 0;
    // The file's row, -1 when it is not listed.
    virtual int rowOf(const CMediaFile *file) const = 0;
    // The row of the list's selection mark, -1 when there is none.
    virtual int selectionMark() const = 0;
};

// What the player shows and asks of its window: the bar's texts and progress, its 50-ms timer,
// the failure balloon, the window commands, and the way back to the UI thread.
class PlayerDisplay {
public:
    virtual ~PlayerDisplay() = default;
    // An empty title also empties the time and sets the progress to 0.
    virtual void setTitle(const QString &title) = 0;
    virtual void showProgress(int64_t position, int64_t duration, bool full) = 0;
    virtual void setTicking(bool on) = 0;
    virtual void showOpenError(const QString &text) = 0;
    virtual void toggleStandAlone() = 0;
    virtual void customizeTitle() = 0;
    // Runs `call` on the UI thread later (never at once, even from the UI thread).
    virtual void post(std::function<void()> call) = 0;
};

// The built-in player's decisions without a window: which file plays next in each play mode
// with repeat and shuffle, the engine's events, the title, volume and mute, skips, and letting go
// of the playing file while a worker writes it. UI thread, except suspendForSave and
// resumeAfterSave, which a queue worker calls; the state is guarded by the controller's own lock
// and the worker only posts the window's updates.
class PlayerController final : public OperationServices::Player {
public:
    enum Command : uint32_t {
        CmdPlay = Cmd::Play,
        CmdStop = Cmd::Stop,
        CmdPause = Cmd::Pause,
        CmdNext = Cmd::NextTrack,
        CmdPrevious = Cmd::PreviousTrack,
        CmdSkipForward = Cmd::SkipForward,
        CmdSkipBack = Cmd::SkipBack,
        CmdOneSongOnly = Cmd::PlayOneSongOnly,
        CmdPlayAll = Cmd::PlayAll,
        CmdRepeat = Cmd::Repeat,
        CmdShuffle = Cmd::Shuffle,
        CmdMarkedOnly = Cmd::PlayMarkedOnly,
        CmdRestart = Cmd::Restart,
        CmdStandAlone = Cmd::StandAlonePlayer,
        CmdCustomizeTitle = Cmd::CustomizePlayerTitle,
        CmdMute = Cmd::Mute,
        CmdVolume25 = Cmd::Volume25,
        CmdVolume50 = Cmd::Volume50,
        CmdVolume75 = Cmd::Volume75,
        CmdVolume100 = Cmd::Volume100,
    };
    static constexpr int64_t kSkipUnits = 40'000'000; // 4 s in units of 100 ns

    // `shuffleSeed` starts Shuffle's random choices: by default the clock, so that no two runs
    // shuffle alike.
    PlayerController(PlaybackEngine &engine, const Settings::RootPtr &settings,
                     CMediaDynamicString &titleExpression, uint32_t shuffleSeed = clockSeed());
    static uint32_t clockSeed();
    ~PlayerController() override;
    PlayerController(const PlayerController &) = delete;
    PlayerController &operator=(const PlayerController &) = delete;

    void setList(PlayerList *list) { m_list = list; }
    void setDisplay(PlayerDisplay *display) { m_display = display; }

    // --- commands and actions
    void OnPlayerCommand(uint32_t id);
    bool PlayFile(CMediaFile *file);
    void PlayListSelection();
    void PlayPause();
    void StopPlayback();
    // A folder went away: playback stops when the played file lay inside it. True when it did.
    bool StopIfInside(const QString &folder);
    void PlayNext(bool backward);
    // Fetches the engine's events until none is left and reacts to each.
    void OnGraphEvent();
    // The bar's 50-ms tick: reads position and state from the engine.
    void tick();
    // Seeks to `fraction` (0 to 10000) of the duration.
    void seekToFraction(int fraction);
    void UpdateTitle();

    // --- the file's writers (any thread)
    void suspendForSave(CMediaFile *file) override;
    void resumeAfterSave(CMediaFile *file) override;

    // --- queries
    CMediaFile *playingFile() const;
    int lastState() const;
    bool IsActive() const { return lastState() != 0; }
    bool IsRepeatOn() const;
    bool IsShuffleOn() const;
    uint32_t GetPlayMode() const;
    uint32_t GetVolumeCommand() const;
    int volume() const;
    int64_t position() const;
    int64_t duration() const;

private:
    void playNextLocked(bool backward);
    void shuffleLocked(bool backward, int n);
    void stepLocked(bool backward, int n, int cur);
    void releaseFileLocked();
    void applyVolumeLocked();
    void setVolumeSetting(int value);
    void skip(int64_t delta);
    void forgetHistory();
    void remember(CMediaFile *file);
    static bool isAvailable(const CMediaFile *file);
    QString titleLocked();
    void showTitleLocked();

    PlaybackEngine &m_engine;
    Settings::RootPtr m_settings;
    CMediaDynamicString &m_titleExpression;
    PlayerList *m_list = nullptr;
    PlayerDisplay *m_display = nullptr;

    mutable std::recursive_mutex m_lock; // guards everything below
    CMediaFile *m_playing = nullptr;     // held by bit 0x10 while set
    int m_lastState = 0;
    int64_t m_position = 0;
    int64_t m_duration = 0;
    int64_t m_suspendedAt = -1; // the position to resume at; -1 when not suspended
    // Paths of the files played before, most recent first; the set answers "played lately".
    // Paths, not pointers: a file may be gone by the time the player looks back.
    std::deque<QString> m_history;
    QHash<QString, int> m_inHistory;
    std::mt19937 m_random;
};
