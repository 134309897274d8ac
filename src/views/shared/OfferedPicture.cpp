/*
 * Picks the raw bytes of the first offered image format that Qt can read, trying PNG and JPEG
 * before the others.
 */
#include "OfferedPicture.h"

#include <QImageReader>
#include <QMimeData>
#include <QStringList>

#include <algorithm>

namespace OfferedPicture {

QByteArray bytes(const QMimeData &data)
{
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    QStringList formats = data.formats();
    // A stable partition moves PNG and JPEG ahead while keeping the offered order within each
    // group.
    std::stable_partition(formats.begin(), formats.end(), [](const QString &format) {
        return format == QLatin1String("image/png") || format == QLatin1String("image/jpeg");
    });
    for (const QString &format : std::as_const(formats)) {
        if (!format.startsWith(QLatin1String("image/")) || !readable.contains(format.toLatin1()))
            continue;
        const QByteArray offered = data.data(format);
        // An empty offer does not end the search; the next readable format is tried.
        if (!offered.isEmpty())
            return offered;
    }
    return {};
}

} // namespace OfferedPicture
