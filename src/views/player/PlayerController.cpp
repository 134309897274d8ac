/*
 * Plays one file at a time through the playback engine for the file list, and keeps the play mode,
 * repeat, shuffle, volume and title in the settings. Commands, engine events, the periodic tick
 * and the save hooks all change one shared state: the playing file (held with the player's holder
 * flag), position, duration, last state and the save suspension. All of it is guarded by m_lock,
 * which methods such as PlayFile and UpdateTitle take again while a caller already holds it, so
 * that lock must allow re-entry by the same thread. Next and previous either step through the list
 * in order or pick shuffled rows, with a history of recently played paths that keeps repeats away.
 */
#include "PlayerController.h"

#include "expressions/MediaDynamicString.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/StringTable.h"
#include "platform/media/PlaybackEngine.h"
#include "settings/SettingIds.h"
#include "views/shared/ListPaths.h"
#include "views/shared/WaitCursor.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

constexpr uint32_t kSettingPlayMode = SettingIds::PlayMode.id;
constexpr uint32_t kSettingTitle = SettingIds::PlayerTitle.id;
constexpr uint32_t kSettingShuffle = SettingIds::PlayerShuffle.id;
constexpr uint32_t kSettingRepeat = SettingIds::PlayerRepeat.id;
constexpr uint32_t kSettingVolume = SettingIds::PlayerVolume.id;
// The Strings entry shown when the engine reports a missing plug-in for a file, instead of the
// engine's own message.
constexpr int kStringNoPlugin = 226;

// A stored volume outside 1..100 would ask the engine for gain; it returns to the nearest
// volume there is.
int clampVolume(int percent)
{
    // For example, 0 becomes 1 and 140 becomes 100.
    return std::clamp(percent, 1, 100);
}

} // namespace

PlayerController::PlayerController(PlaybackEngine &engine, const Settings::RootPtr &settings,
                                   CMediaDynamicString &titleExpression, uint32_t shuffleSeed)
    : m_engine(engine)
    , m_settings(settings)
    , m_titleExpression(titleExpression)
    , m_random(shuffleSeed)
{}

// Taken from the steady clock's raw count, cut to 32 bits, so it differs from run to run only as
// that clock does.
uint32_t PlayerController::clockSeed()
{
    return uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Stops the engine and drops the hold without telling views, unlike releaseFileLocked.
PlayerController::~PlayerController()
{
    std::lock_guard guard(m_lock);
    m_engine.Stop();
    if (m_playing)
        m_playing->RemoveHolder(CMediaFile::HolderPlayer);
    m_playing = nullptr;
}

// --- settings

bool PlayerController::IsRepeatOn() const
{
    // Each getter dereferences the setting's pointer, so every id used here must exist in the
    // settings.
    return *m_settings->GetById<bool>(kSettingRepeat);
}

bool PlayerController::IsShuffleOn() const
{
    return *m_settings->GetById<bool>(kSettingShuffle);
}

uint32_t PlayerController::GetPlayMode() const
{
    const int mode = *m_settings->GetById<int32_t>(kSettingPlayMode);
    // Any other stored value, such as an unknown id, reads as one song only.
    return mode == CmdPlayAll || mode == CmdMarkedOnly ? uint32_t(mode) : uint32_t(CmdOneSongOnly);
}

int PlayerController::volume() const
{
    return *m_settings->GetById<int32_t>(kSettingVolume);
}

uint32_t PlayerController::GetVolumeCommand() const
{
    // Exactly 25, 50 and 75 have their own command. Any muted value (0 or below) gives CmdMute,
    // and any other value (for example 60 or 100) gives CmdVolume100.
    switch (volume()) {
    case 25:
        return CmdVolume25;
    case 50:
        return CmdVolume50;
    case 75:
        return CmdVolume75;
    default:
        return volume() < 1 ? CmdMute : CmdVolume100;
    }
}

void PlayerController::setVolumeSetting(int value)
{
    *m_settings->GetById<int32_t>(kSettingVolume) = value;
}

void PlayerController::applyVolumeLocked()
{
    const int v = volume();
    // A muted value such as -75 sends 0, and 150 sends 100.
    m_engine.SetVolume(v < 1 ? 0 : clampVolume(v));
}

// --- queries

CMediaFile *PlayerController::playingFile() const
{
    std::lock_guard guard(m_lock);
    // Only the read of the pointer is guarded; the caller gets no hold on the file.
    return m_playing;
}

int PlayerController::lastState() const
{
    std::lock_guard guard(m_lock);
    return m_lastState;
}

int64_t PlayerController::position() const
{
    std::lock_guard guard(m_lock);
    return m_position;
}

int64_t PlayerController::duration() const
{
    std::lock_guard guard(m_lock);
    return m_duration;
}

// --- commands

void PlayerController::OnPlayerCommand(uint32_t id)
{
    switch (id) {
    case CmdPlay:
        PlayListSelection();
        break;
    case CmdStop:
        StopPlayback();
        break;
    case CmdPause:
        PlayPause();
        break;
    case CmdNext:
        PlayNext(false);
        break;
    case CmdPrevious:
        PlayNext(true);
        break;
    case CmdSkipForward:
        skip(kSkipUnits);
        break;
    case CmdSkipBack:
        skip(-kSkipUnits);
        break;
    case CmdOneSongOnly:
    case CmdPlayAll:
    case CmdMarkedOnly:
        *m_settings->GetById<int32_t>(kSettingPlayMode) = int32_t(id);
        break;
    case CmdRepeat:
        *m_settings->GetById<bool>(kSettingRepeat) = !IsRepeatOn();
        break;
    case CmdShuffle:
        *m_settings->GetById<bool>(kSettingShuffle) = !IsShuffleOn();
        break;
    case CmdRestart: {
        std::lock_guard guard(m_lock);
        if (!m_playing)
            break;
        m_engine.Restart();
        m_position = 0;
        if (m_display) {
            m_display->showProgress(0, m_duration, true);
            m_display->setTicking(true);
        }
        break;
    }
    case CmdStandAlone:
        if (m_display)
            m_display->toggleStandAlone();
        break;
    case CmdCustomizeTitle:
        if (m_display)
            m_display->customizeTitle();
        break;
    case CmdMute: {
        // For example, 50 becomes -50 (muted), and -50 becomes 50 again.
        const int v = volume();
        // Muting keeps the volume to return to as its negation; a value that lost its way back
        // (0) returns to the nearest real volume.
        setVolumeSetting(v < 1 ? clampVolume(-v) : -clampVolume(v));
        std::lock_guard guard(m_lock);
        applyVolumeLocked();
        UpdateTitle();
        break;
    }
    case CmdVolume25:
    case CmdVolume50:
    case CmdVolume75:
    case CmdVolume100: {
        // This needs the four volume ids to be consecutive in this order: CmdVolume25 gives 25 and
        // CmdVolume100 gives 100.
        setVolumeSetting(25 * int(id - CmdVolume25 + 1));
        std::lock_guard guard(m_lock);
        applyVolumeLocked();
        UpdateTitle();
        break;
    }
    default:
        break;
    }
}

void PlayerController::skip(int64_t delta)
{
    std::lock_guard guard(m_lock);
    // While the file is suspended for a save, the engine has nothing open to seek in.
    if (!m_playing || m_suspendedAt >= 0)
        return;
    // Stays inside 0..duration. An unknown duration (0 or less) pins every skip to 0.
    m_position = std::clamp<int64_t>(m_engine.GetPosition() + delta, 0, std::max<int64_t>(m_duration, 0));
    m_engine.Seek(m_position);
    if (m_display)
        m_display->showProgress(m_position, m_duration, delta < 0);
}

void PlayerController::seekToFraction(int fraction)
{
    std::lock_guard guard(m_lock);
    if (!m_playing || m_duration <= 0 || m_suspendedAt >= 0)
        return;
    // The fraction is in ten-thousandths: 2500 of a duration of 200000 seeks to 50000.
    m_position = m_duration * std::clamp(fraction, 0, 10000) / 10000;
    m_engine.Seek(m_position);
    if (m_display)
        m_display->showProgress(m_position, m_duration, true);
}

void PlayerController::releaseFileLocked()
{
    if (!m_playing)
        return;
    CMediaFile *old = m_playing;
    // It is cleared before the views are told, so they no longer see this file as playing.
    m_playing = nullptr;
    old->Pin(); // views are told before the hold goes, so the object must outlive both
    old->RemoveHolder(CMediaFile::HolderPlayer);
    old->UpdateViews();
    old->Unpin();
}

bool PlayerController::PlayFile(CMediaFile *file)
{
    if (!file)
        return false;
    std::lock_guard guard(m_lock);
    // Opening can take a moment (a slow disk, a large file to probe): the pointer says so. Only
    // the UI thread owns the cursor.
    std::optional<WaitCursor> wait;
    // The wait cursor is used only in a GUI application, on its main thread.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        wait.emplace();
    // A new file releases the old one before opening. Reopening the same file keeps its hold.
    if (m_playing != file)
        releaseFileLocked();
    // The error mark of an earlier failure goes first, so a retry that succeeds leaves the file
    // unmarked.
    file->ClearFlags(CMediaFile::FlagPlayError);
    PlaybackEngine::OpenError error;
    if (!m_engine.Open(file->GetFilePath(), &error)) {
        wait.reset(); // the message is read with the ordinary pointer
        if (m_display)
            m_display->showOpenError(error.missingPlugin ? Strings::text(kStringNoPlugin) : error.message);
        // CD tracks are never marked as play errors.
        if (!file->HasFlag(CMediaFile::FlagCdTrack))
            file->SetFlags(CMediaFile::FlagPlayError);
        // A file that stays loaded after a failed open would be held though nothing plays.
        if (m_playing == file)
            releaseFileLocked();
        else
            file->UpdateViews();
        m_lastState = 0;
        m_position = m_duration = 0;
        m_suspendedAt = -1;
        UpdateTitle();
        return false;
    }
    applyVolumeLocked();
    // The hold is taken only once per file, matching the single release in releaseFileLocked.
    if (m_playing != file) {
        m_playing = file;
        file->AddHolder(CMediaFile::HolderPlayer);
    }
    m_suspendedAt = -1;
    m_position = 0;
    if (m_display)
        m_display->setTitle(QString());
    m_engine.Run();
    m_lastState = PlaybackEngine::Running;
    // Read after Run. A duration that is not known yet (0 or less) is filled in later by tick.
    m_duration = m_engine.GetDuration();
    UpdateTitle();
    file->UpdateViews();
    if (m_display)
        m_display->setTicking(true);
    return true;
}

void PlayerController::PlayListSelection()
{
    if (!m_list)
        return;
    // The selection mark must be a row of the list; -1 (no mark) plays nothing.
    const int mark = m_list->selectionMark();
    if (mark >= 0 && mark < m_list->rowCount())
        PlayFile(m_list->fileAt(mark));
}

void PlayerController::PlayPause()
{
    std::unique_lock guard(m_lock);
    switch (m_engine.GetState()) {
    case PlaybackEngine::Stopped:
        // The lock is let go around PlayListSelection and taken again before the state is read at
        // the end.
        guard.unlock();
        PlayListSelection();
        guard.lock();
        break;
    case PlaybackEngine::Paused:
        m_engine.Run();
        m_lastState = m_engine.GetState();
        if (m_display) {
            m_display->showProgress(m_position, m_duration, true);
            m_display->setTicking(true);
        }
        UpdateTitle();
        break;
    default:
        m_engine.Pause();
        m_lastState = m_engine.GetState();
        if (m_display)
            m_display->setTicking(false);
        UpdateTitle();
        break;
    }
    // Read again for every branch, including the stopped one, where PlayFile may have started a
    // file.
    m_lastState = m_engine.GetState();
}

void PlayerController::StopPlayback()
{
    std::lock_guard guard(m_lock);
    m_engine.Stop();
    releaseFileLocked();
    m_lastState = 0;
    m_position = m_duration = 0;
    m_suspendedAt = -1;
    UpdateTitle();
    forgetHistory();
    if (m_display)
        m_display->setTicking(false);
}

bool PlayerController::StopIfInside(const QString &folder)
{
    // Taken through playingFile, under the lock. An empty folder never matches.
    const CMediaFile *file = playingFile();
    if (!file || folder.isEmpty() || !IsSameOrSubPath(file->GetFilePath(), folder, true))
        return false;
    StopPlayback();
    return true;
}

// --- next and previous

bool PlayerController::isAvailable(const CMediaFile *file)
{
    // A file must have been read and carry none of the unavailable flags. Null is never available.
    return file && !file->HasFlag(CMediaFile::kUnavailableFlags) && file->HasFlag(CMediaFile::FlagRead);
}

void PlayerController::PlayNext(bool backward)
{
    std::lock_guard guard(m_lock);
    playNextLocked(backward);
}

void PlayerController::playNextLocked(bool backward)
{
    const int n = m_list ? m_list->rowCount() : 0;
    if (n <= 0)
        return;
    int cur = m_playing ? m_list->rowOf(m_playing) : -1;
    // A file outside the list starts from just past an end, so the first step lands on row 0 going
    // forward or on row n-1 going back.
    if (cur < 0)
        cur = backward ? n : -1;
    if (IsShuffleOn())
        shuffleLocked(backward, n);
    else
        stepLocked(backward, n, cur);
}

// A path can appear more than once in the history, so m_inHistory counts its entries rather than
// marking them.
void PlayerController::remember(CMediaFile *file)
{
    const QString path = file->GetFilePath();
    m_history.push_front(path);
    ++m_inHistory[path];
}

void PlayerController::forgetHistory()
{
    m_history.clear();
    m_inHistory.clear();
}

void PlayerController::shuffleLocked(bool backward, int n)
{
    // Going back in shuffle plays the newest remembered path without remembering the current file,
    // so repeated backs walk further into the past.
    if (backward && !m_history.empty()) {
        const QString path = m_history.front();
        m_history.pop_front();
        if (--m_inHistory[path] <= 0)
            m_inHistory.remove(path);
        // The file may have left the list or the program since it played.
        CMediaFile *file = CMediaFileMap::instance().Find(path);
        if (file && m_list->rowOf(file) >= 0)
            PlayFile(file);
        return;
    }
    if (m_playing)
        remember(m_playing);
    // The history is kept to two thirds of the list: 9 rows keep 6 paths, and 1 row keeps none, so
    // every row can be picked.
    while (m_history.size() > size_t(2 * n / 3)) {
        const QString &oldest = m_history.back();
        if (--m_inHistory[oldest] <= 0)
            m_inHistory.remove(oldest);
        m_history.pop_back();
    }
    const bool markedOnly = GetPlayMode() == CmdMarkedOnly;
    std::uniform_int_distribution<int> rows(0, n - 1);
    CMediaFile *candidate = nullptr;
    for (int tries = 0; tries < n; ++tries) {
        candidate = m_list->fileAt(rows(m_random));
        if (!candidate || m_inHistory.contains(candidate->GetFilePath()) || !isAvailable(candidate) ||
            (markedOnly && candidate->GetMarker() == 0))
            continue;
        break; // after n rejections the last candidate plays anyway
    }
    // A null last candidate makes PlayFile return false, and the current file stays as it is.
    PlayFile(candidate);
}

// Steps through the list with wrap-around. Without repeat, wrapping past the start restarts the
// current file and wrapping past the end stops: with 5 rows and the current row at 4, going
// forward gives d = 0 ≤ 4, so playback stops.
void PlayerController::stepLocked(bool backward, int n, int cur)
{
    const int step = backward ? -1 : 1;
    const bool repeat = IsRepeatOn();
    const bool markedOnly = GetPlayMode() == CmdMarkedOnly;
    int c = cur;
    for (int i = 0; i < n; ++i) {
        const int d = ((c + step) % n + n) % n;
        if (backward && !repeat && d >= c) {
            OnPlayerCommand(CmdRestart);
            return;
        }
        if (!backward && !repeat && d <= c) {
            StopPlayback();
            return;
        }
        CMediaFile *file = m_list->fileAt(d);
        // Having come round to the current row plays it again. With marked only, unmarked rows are
        // passed over for at most n steps.
        if (d == cur || !markedOnly || (file && file->GetMarker() != 0)) {
            PlayFile(file);
            return;
        }
        c = d;
    }
}

// --- events and the tick

void PlayerController::OnGraphEvent()
{
    std::lock_guard guard(m_lock);
    long code = 0;
    // Drains every queued event; only completion and an error abort act.
    while (m_engine.GetEvent(&code)) {
        if (code != PlaybackEngine::EventComplete && code != PlaybackEngine::EventErrorAbort)
            continue;
        const bool failed = code == PlaybackEngine::EventErrorAbort;
        if (failed && m_playing && !m_playing->HasFlag(CMediaFile::FlagCdTrack)) {
            m_playing->SetFlags(CMediaFile::FlagPlayError);
            m_playing->UpdateViews();
        }
        if (m_display)
            m_display->setTicking(false);
        // Playing on goes through the same step or shuffle as Next, which stops at the list's end
        // without repeat.
        if (GetPlayMode() != CmdOneSongOnly) {
            playNextLocked(false);
        } else if (!IsRepeatOn() || failed) {
            // A broken file is not restarted again and again.
            StopPlayback();
        } else {
            m_engine.Restart();
            m_position = 0;
            if (m_display) {
                m_display->showProgress(0, m_duration, true);
                m_display->setTicking(true);
            }
        }
    }
}

void PlayerController::tick()
{
    std::lock_guard guard(m_lock);
    // Polled regularly; a suspended file is not asked for its position.
    if (!m_playing || m_suspendedAt >= 0)
        return; // while a worker writes the file there is nothing to read
    m_position = m_engine.GetPosition();
    m_lastState = m_engine.GetState();
    if (m_duration <= 0)
        m_duration = m_engine.GetDuration();
    if (m_display)
        m_display->showProgress(m_position, m_duration, false);
}

// --- title

QString PlayerController::titleLocked()
{
    if (!m_playing)
        return QString();
    // The expression is set from the setting on every call, so a changed title setting shows at
    // the next update.
    m_titleExpression.SetExpression(*m_settings->GetStringById(kSettingTitle), 0, true);
    QString text = m_titleExpression.Evaluate(m_playing);
    if (volume() < 1)
        text.prepend(QStringLiteral("[mute] "));
    if (m_engine.GetState() == PlaybackEngine::Paused)
        text.prepend(QStringLiteral("[paused] "));
    return text;
}

void PlayerController::UpdateTitle()
{
    std::lock_guard guard(m_lock);
    if (m_display)
        m_display->setTitle(titleLocked());
}

// --- saving the playing file

void PlayerController::suspendForSave(CMediaFile *file)
{
    std::lock_guard guard(m_lock);
    if (!file || file != m_playing || m_suspendedAt >= 0)
        return;
    // A value of 0 or more marks a suspension; -1 means none, so negative positions are stored as
    // 0.
    m_suspendedAt = std::max<int64_t>(m_engine.GetPosition(), 0);
    m_position = m_suspendedAt;
    m_engine.Stop(); // the pipeline closes the file; the player keeps holding the object
}

void PlayerController::resumeAfterSave(CMediaFile *file)
{
    std::unique_lock guard(m_lock);
    if (!file || file != m_playing || m_suspendedAt < 0)
        return;
    // The suspension ends before the reopen, so a failed reopen leaves nothing to resume.
    const int64_t at = m_suspendedAt;
    m_suspendedAt = -1;
    PlaybackEngine::OpenError error;
    if (!m_engine.Open(file->GetFilePath(), &error)) {
        // The file cannot play any more: the player lets go of it and shows that it stopped.
        if (!file->HasFlag(CMediaFile::FlagCdTrack))
            file->SetFlags(CMediaFile::FlagPlayError);
        releaseFileLocked();
        m_lastState = 0;
        m_position = m_duration = 0;
        forgetHistory();
        // The title and ticking are queued through the display's post instead of being called here
        // while the lock is held; the lambda takes the lock again itself through UpdateTitle.
        if (PlayerDisplay *display = m_display)
            display->post([this] {
                UpdateTitle();
                if (m_display)
                    m_display->setTicking(false);
            });
        return;
    }
    applyVolumeLocked();
    // Seeks before Run, so playback goes on from where the save began, not from the start.
    m_engine.Seek(at);
    m_engine.Run();
    m_position = at;
    m_lastState = PlaybackEngine::Running;
    if (PlayerDisplay *display = m_display)
        display->post([this] {
            UpdateTitle();
            if (m_display)
                m_display->setTicking(true);
        });
}
