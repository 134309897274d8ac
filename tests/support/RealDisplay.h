#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// A real X display of a test's own: Xvfb on a free display number (Xvfb picks it and tells it
// through -displayfd, so tests run side by side) with openbox managing its windows, as a
// desktop does: focus, frames, placement and the input of the X server. Child programs reach it
// through DISPLAY=name(). Stopped with the object.
class RealDisplay {
public:
    RealDisplay();
    ~RealDisplay();
    RealDisplay(const RealDisplay &) = delete;
    RealDisplay &operator=(const RealDisplay &) = delete;

    // Empty while the display or its window manager could not start; error() says why.
    QString name() const { return m_name; }
    QString error() const { return m_error; }

    // Runs xdotool with the arguments on this display to its end; false when it failed.
    bool xdo(const QStringList &arguments) const;
    // Runs a program on this display to its end; its standard output.
    QString run(const QString &program, const QStringList &arguments, bool *ok = nullptr) const;
    // Stops the window manager, or lets it go on, as a machine too busy to run it does: windows
    // shown meanwhile wait to be put on the screen and made active.
    bool pauseWindowManager(bool paused) const;

private:
    bool startServer();
    bool startWindowManager();

    pid_t m_server = 0;
    pid_t m_manager = 0;
    QString m_name;
    QString m_error;
};
