#pragma once

#include "platform/media/PlaybackEngine.h"

#include <functional>
#include <memory>
#include <mutex>

// The built-in player's engine over GStreamer's playbin: one pipeline per open file, torn down
// by Stop and Close so the file is not held. Its own lock guards the pipeline, so the UI thread
// and a queue worker that lets go of the file for a save may both call it.
class CDShowPlayer final : public PlaybackEngine {
public:
    // Device plays through the desktop's audio (and video in a window of ours); the fake sinks
    // play to nothing, FakeFast as fast as decoding goes, FakeClock at the real pace.
    enum class Output { Device, FakeFast, FakeClock };
    // How long Open waits for the file's first frames before it gives up on the file.
    static constexpr int kOpenTimeoutMs = 10000;

    explicit CDShowPlayer(Output output = Output::Device, int openTimeoutMs = kOpenTimeoutMs);
    ~CDShowPlayer() override;
    CDShowPlayer(const CDShowPlayer &) = delete;
    CDShowPlayer &operator=(const CDShowPlayer &) = delete;

    // The linear gain the pipeline gets for a volume in percent.
    static double volumeToGain(int percent);

    [[nodiscard]] bool Open(const QString &path, OpenError *error) override;
    void Close() override;
    void Run() override;
    void Pause() override;
    void Stop() override;
    void Restart() override;
    bool Seek(int64_t position) override;
    int64_t GetPosition() const override;
    int64_t GetDuration() const override;
    int GetState() const override;
    bool GetEvent(long *code) override;
    void SetNotify(std::function<void()> wake) override;
    void SetVolume(int percent) override;

    // Where a video stream is drawn (an X11 window id); 0 plays sound only. Asked on a GStreamer
    // thread when a video stream is about to show.
    void setVideoWindow(std::function<uintptr_t()> provider);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl; // GStreamer types stay out of this header
};
