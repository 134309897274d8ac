#pragma once

#include <QString>

// The clipboard's plain text, for the tag editor's and the file list's commands. UI thread only.

// The clipboard's text; false when it holds none (or only an empty one).
bool GetClipboardText(QString &out);
// Puts `text` on the clipboard as plain text; false when there is no clipboard.
bool SetClipboardText(const QString &text);
