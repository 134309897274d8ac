/*
 * Decodes file system bytes with Qt's file name decoding and checks that they encode back
 * unchanged. Two helpers build the fixed refusal sentence.
 */
#include "FileNames.h"

#include <QFile>

namespace platform {

bool decodeFileName(const QByteArray &bytes, QString &name)
{
    name = QFile::decodeName(bytes);
    return QFile::encodeName(name) == bytes;
}

QString undecodableNameReason()
{
    return QStringLiteral("the name is not valid UTF-8 text, which Plintor cannot open");
}

QString undecodableNameLine(const QString &doing, const QString &path)
{
    return QStringLiteral("Cannot %1 %2: %3.").arg(doing, path, undecodableNameReason());
}

} // namespace platform
