#include "DesktopOpener.h"

#include <QFileInfo>
#include <QProcess>

namespace DesktopOpener {

bool startOn(const QString &path)
{
    // An absolute path cannot be taken for one of the opener's options.
    if (!QFileInfo(path).isAbsolute())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

} // namespace DesktopOpener
