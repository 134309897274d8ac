#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

// The window a video stream is drawn in, titled "Plintor Video Viewer". Its native window is made
// at once, so the playback engine can be handed the id from its own streaming thread without
// waiting on the UI thread (which may itself be waiting for the engine to open the file).
// It is a top-level of its own, never a child widget of the window it belongs to: a native
// widget makes every sibling native, and the main window's bars, made native so, are left
// unpainted once the Web page's browser has the window drawn through OpenGL.
class VideoViewer final : public QWidget {
public:
    // `owner`, the window the viewer belongs to, is kept in front of only (it does not own it).
    explicit VideoViewer(QWidget *owner = nullptr);

    // Any thread: the window to draw into; the window is shown on the UI thread.
    uintptr_t prepareForVideo();

protected:
    // Closing (its close button, Alt+F4) hides the viewer: Qt would destroy the native window,
    // whose id the engine keeps drawing into and hands to every later video.
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<QWidget> m_owner;
    uintptr_t m_window = 0;
};
