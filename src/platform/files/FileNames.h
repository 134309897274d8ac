#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// A name as the file system holds it (bytes), as text. False when the bytes are not valid UTF-8:
// no text names such a file or folder, and `name` then holds the marks that stand for the bytes
// no text holds (it may be shown, never opened).
bool decodeFileName(const QByteArray &bytes, QString &name);

// The one sentence said wherever such a name is met: "Cannot <doing> <path>: the name is not
// valid UTF-8 text, which Plintor cannot open." (`doing` as "list", "open").
QString undecodableNameLine(const QString &doing, const QString &path);
// Its reason alone, for a caller that says the path its own way.
QString undecodableNameReason();

} // namespace platform
