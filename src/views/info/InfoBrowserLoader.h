#pragma once

#include <QString>

class InfoBrowser;
class QWidget;

// Makes the info pane's browser from its plug-in (loaded on first use, kept for the run), where
// the built-in browser may run; otherwise says in one line why not, and the pane's pages open in
// the user's browser.
namespace InfoBrowserLoader {

// The plug-in's file: beside the program.
QString pluginPath();

// Chromium refuses to run its sandbox for the root user. The program never turns the sandbox
// off: as root the built-in browser stays off, unless the user turned the sandbox off himself
// (QTWEBENGINE_DISABLE_SANDBOX set in the environment).
bool allowedForUser();

// A browser, a child of `parent`; null with `notice` (one line for the page) when there is none.
InfoBrowser *create(QWidget *parent, QString *notice);

} // namespace InfoBrowserLoader
