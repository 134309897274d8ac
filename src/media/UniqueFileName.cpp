/*
 * Keeps output paths within the file system's byte limits and finds free numbered names, measuring
 * every length in UTF-8 bytes. TrimLongFilePath cuts the title to fit, then calls
 * MakeUniqueFileName. MakeUniqueFileName hands an over-long path back to TrimLongFilePath; since a
 * trimmed path fits, the two do not call each other in a loop.
 */
#include "media/UniqueFileName.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

namespace Transcoding {

namespace {

constexpr qsizetype kMaxNameBytes = 255;
constexpr qsizetype kMaxPathBytes = 4095;
// Room kept after trimming for the ".N" that MakeUniqueFileName adds.
constexpr qsizetype kNumberRoom = 10;

// The UTF-8 length, the unit of the limits: "é" counts 2 bytes.
qsizetype bytes(const QString &text)
{
    return text.toUtf8().size();
}

} // namespace

bool TrimLongFilePath(QString *path)
{
    const qsizetype slash = path->lastIndexOf(QLatin1Char('/'));
    const QString folder = path->left(slash + 1);
    const QString name = path->mid(slash + 1);
    if (bytes(name) <= kMaxNameBytes && bytes(*path) <= kMaxPathBytes)
        return true;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    QString title = dot < 0 ? name : name.left(dot);
    // E.g. a 20-byte folder and ".mp3": min(255, 4075) - 4 - 10 = 241 bytes left for the title.
    const qsizetype room =
        std::min(kMaxNameBytes, kMaxPathBytes - bytes(folder)) - bytes(extension) - kNumberRoom;
    if (room < 1)
        return false;
    // Chops whole characters, a surrogate pair at once, so no half of a pair is left; the title
    // may end up empty.
    while (!title.isEmpty() && bytes(title) > room)
        title.chop(title.size() >= 2 && title.back().isLowSurrogate() ? 2 : 1);
    *path = folder + title + extension;
    // The trimmed name is always numbered, e.g. "title.1.mp3", even when the cut name would be
    // free.
    MakeUniqueFileName(path);
    return true;
}

void MakeUniqueFileName(QString *path)
{
    const qsizetype slash = path->lastIndexOf(QLatin1Char('/'));
    const QString name = path->mid(slash + 1);
    if (bytes(name) > kMaxNameBytes || bytes(*path) > kMaxPathBytes) {
        TrimLongFilePath(path);
        return;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    QString title = path->left(slash + 1) + (dot < 0 ? name : name.left(dot));
    qint64 number = 0;
    static const QRegularExpression numbered(QStringLiteral("\\.(\\d{1,9})$"));
    const QRegularExpressionMatch m = numbered.match(title);
    // The number must follow some title: in ".5.mp3" the match starts at the name's first
    // character, so the result is ".5.1.mp3". At most nine digits, so the count fits a qint64.
    if (m.hasMatch() && m.capturedStart() > slash + 1) {
        number = m.captured(1).toLongLong();
        title.truncate(m.capturedStart());
    }
    // QFileInfo::exists follows links and reads false for a dangling one, so isSymLink keeps such
    // a link's name from being taken.
    do
        *path = QStringLiteral("%1.%2%3").arg(title).arg(++number).arg(extension);
    while (QFileInfo::exists(*path) || QFileInfo(*path).isSymLink());
}

} // namespace Transcoding
