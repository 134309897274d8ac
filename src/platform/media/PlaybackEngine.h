#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// What the player asks of a playback engine: one file at a time, positions and durations in
// units of 100 ns, states 0 stopped, 1 paused, 2 running, and events fetched by polling once a
// wake-up says one is queued. Every call is a no-op (or answers 0 or false) while no file is open.
// Implementations are safe to call from any thread.
class PlaybackEngine {
public:
    enum State : int { Stopped = 0, Paused = 1, Running = 2 };
    enum Event : long { EventComplete = 1, EventErrorAbort = 3 };
    // Why an open failed: `missingPlugin` when no decoder or plug-in handles the stream.
    struct OpenError {
        bool missingPlugin = false;
        QString message;
    };

    virtual ~PlaybackEngine() = default;

    // Opens the file, paused; waits until it is ready or has failed. The previous file is closed
    // first. On failure nothing stays open and `error` says why.
    [[nodiscard]] virtual bool Open(const QString &path, OpenError *error) = 0;
    virtual void Close() = 0;
    virtual void Run() = 0;
    virtual void Pause() = 0;
    // Stops and closes the file, so that it may be written.
    virtual void Stop() = 0;
    // Back to the start; when seeking fails, stops and runs again.
    virtual void Restart() = 0;
    virtual bool Seek(int64_t position) = 0;
    virtual int64_t GetPosition() const = 0;
    virtual int64_t GetDuration() const = 0;
    virtual int GetState() const = 0;
    // Takes the next queued event without waiting; false when none is left.
    virtual bool GetEvent(long *code) = 0;
    // Called on an engine thread whenever an event is queued; the receiver posts itself a call
    // and fetches with GetEvent. It stays set across files.
    virtual void SetNotify(std::function<void()> wake) = 0;
    // Volume in percent; 0 or less is silence. Kept for the files opened later.
    virtual void SetVolume(int percent) = 0;

    // The attenuation of a volume in hundredths of a decibel: 40 per percent below 100, and
    // -10000 (silence) at 0 or below.
    static int volumeToHundredthsDb(int percent) { return percent > 0 ? percent * 40 - 4000 : -10000; }
};
