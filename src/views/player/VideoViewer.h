#pragma once

#include <QWidget>

#include <cstdint>

// The window a video stream is drawn in, titled "Plintor Video Viewer". Its native window is made
// at once, so the playback engine can be handed the id from its own streaming thread without
// waiting on the UI thread (which may itself be waiting for the engine to open the file).
class VideoViewer final : public QWidget {
public:
    explicit VideoViewer(QWidget *owner = nullptr);

    // Any thread: the window to draw into; the window is shown on the UI thread.
    uintptr_t prepareForVideo();

private:
    uintptr_t m_window = 0;
};
