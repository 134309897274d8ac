#pragma once

#include <QString>

#include <functional>

class QObject;
class QUrl;

// Opens an address or a file in the program the desktop gives it (the user's browser, the
// picture viewer, the file manager), through xdg-open started as a process of its own that
// outlives us. Starting a program takes a fork and an exec, which a loaded machine or a slow
// disk stretches to seconds: the window never waits for it.
namespace DesktopOpener {

// Starts the opener on the file at the absolute `path`, handed to it as an argument (never
// through a shell), and says whether it started. Returns once the opener is running: call it on
// a worker. False when no xdg-open is installed. Any thread.
bool startOn(const QString &path);

// Opens `url` (an http or https address, or a local file or folder) and returns at once: the
// opener is started on a worker with the address as its one argument. Where it cannot be
// started, Qt's own choice of program is tried back on the window's thread. `done`, when given,
// then hears there whether the address was opened, unless `context` is gone by then. UI thread.
void open(const QUrl &url, const QObject *context = nullptr, std::function<void(bool opened)> done = {});
// The same for an address `find` works out on the worker first (a page written to disk there);
// an empty address is not opened.
void open(std::function<QUrl()> find, const QObject *context = nullptr, std::function<void(bool opened)> done = {});

// What open() does on its worker: starts the opener on the address and says whether it started.
// Addresses other than http, https and local files are refused. Any thread.
bool startOnUrl(const QUrl &url);

} // namespace DesktopOpener
