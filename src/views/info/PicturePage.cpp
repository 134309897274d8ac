/*
 * Widget-free helpers of the Picture page: they fit and compare pictures, set the page's buttons,
 * and turn pictures into JPEG bytes to attach or into files to export or preview. Imports decode
 * whatever Qt can read and re-encode it as JPEG over white. Exports go through QSaveFile, so a
 * failed write leaves any earlier file in place.
 */
#include "PicturePage.h"

#include "InfoPaneState.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstring>

#include <unistd.h>

namespace PicturePage {

// Fits an a:b picture into the frame less `margin`, by width first and then by height when it
// comes out too tall. Example: frame 100 by 50, a 200, b 100, margin 10 gives r 2 and h 45, which
// exceeds 40, so the result is 80 by 40 with dx 10 and dy 5.
QRect FitRectToImage(const QRect &frame, int a, int b, int margin)
{
    if (a <= 0 || b <= 0)
        return {};
    const int W = frame.width();
    const int H = frame.height();
    const double r = double(a) / double(b);
    const double h = double(W - margin) / r;
    int w2 = W - margin;
    int h2 = int(h);
    if (h > H - margin) {
        w2 = int(r * (H - margin));
        h2 = H - margin;
    }
    const int dx = (W - w2) / 2;
    const int dy = (H - h2) / 2;
    // The size comes from the insets, so rounding in the halving can make it differ by one from w2
    // or h2.
    return QRect(frame.left() + dx, frame.top() + dy, W - 2 * dx, H - 2 * dy);
}

bool isSamePicture(const CSmartBuffer &a, const CSmartBuffer &b)
{
    // Whole pictures are compared: they are read off the UI thread, and two pictures that
    // differ anywhere are not one picture.
    return a.size() == b.size() &&
           (a.data() == b.data() || a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

void applyButtons(InfoPaneState &state, const Facts &facts)
{
    auto down = [&state](int index, bool on) { state.button(index).set(PaneButton::RF_DISABLED, on); };
    // The label is reset on every call, so Try Next shows only while the query is shared.
    PaneButton &download = state.button(11);
    download.label = QStringLiteral("Download");
    if (!facts.taggable) {
        for (int i = 12; i <= 15; ++i)
            down(i, true);
        download.set(PaneButton::RF_ARROW, false);
        down(11, true);
        return;
    }
    down(12, false);
    down(13, !facts.shown);
    down(14, !facts.shown);
    // Remove needs a picture in some file; Export and Preview need one on show.
    down(15, !facts.anyHasPicture);
    down(11, false);
    download.set(PaneButton::RF_ARROW, true);
    if (facts.sharedQuery)
        download.label = QStringLiteral("Try Next");
}

namespace {

bool encode(const QImage &image, Imported &out)
{
    // Failed decodes and pictures smaller than 2 by 2 are refused. `out` is written only on
    // success.
    if (image.isNull() || image.width() < 2 || image.height() < 2)
        return false;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency: flatten onto white rather than black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    if (!flat.save(&buffer, "JPEG") || jpeg.isEmpty())
        return false;
    out.jpeg = jpeg;
    // The image kept is the decoded one, not the flattened copy.
    out.image = image;
    return true;
}

} // namespace

bool importPicture(const QByteArray &data, Imported &out)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return encode(reader.read(), out);
}

QImage shownCopy(const QImage &image)
{
    if (image.width() <= kShownSide && image.height() <= kShownSide)
        return image;
    return image.scaled(kShownSide, kShownSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage decodeForShow(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A JPEG decodes at a fraction of its size at little cost; other formats are scaled after.
    if (size.isValid() && (size.width() > kShownSide || size.height() > kShownSide))
        reader.setScaledSize(size.scaled(kShownSide, kShownSide, Qt::KeepAspectRatio));
    // When the header gives no size, the scaled decode is skipped. A failed read gives a null
    // image, which shownCopy returns unchanged.
    return shownCopy(reader.read());
}

bool importPictureFile(const QString &path, Imported &out)
{
    QImageReader reader(path.trimmed());
    return encode(reader.read(), out);
}

QString exportFilter()
{
    struct Format {
        const char *name;
        const char *label;
        const char *pattern;
    };
    static const Format kFormats[] = {
        {"jpeg", "JPEG Format", "*.jpg"},
        {"bmp", "Windows Bitmap", "*.bmp"},
        {"png", "Portable Network Graphics", "*.png"},
        {"tiff", "Tagged Image File Format", "*.tif"},
    };
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    QStringList parts;
    for (const Format &f : kFormats)
        if (writable.contains(f.name))
            parts.append(QStringLiteral("%1 (%2)").arg(QLatin1String(f.label), QLatin1String(f.pattern)));
    // Example: "JPEG Format (*.jpg);;Windows Bitmap (*.bmp);;…;;All Files (*)". ";;" is the
    // separator Qt's file dialogs split on.
    parts.append(QStringLiteral("All Files (*)"));
    return parts.join(QStringLiteral(";;"));
}

bool exportPicture(const QImage &image, const QString &path)
{
    const QByteArray suffix = QFileInfo(path.trimmed()).suffix().toLower().toLatin1();
    // Example: "Cover.JPG" gives "jpeg", "a.tif" gives "tiff" and "a.png" stays "png". A path
    // without a suffix gives an empty format and fails.
    QByteArray format = suffix == "jpg" || suffix == "jpe" ? QByteArray("jpeg")
                        : suffix == "tif"                  ? QByteArray("tiff")
                                                           : suffix;
    if (image.isNull() || format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return false;
    QSaveFile file(path.trimmed());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    if (!writer.write(image))
        return false;
    return file.commit();
}

QString previewPicturePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/plintor-preview");
    QDir dir;
    if (!dir.mkpath(folder))
        return {};
    // The folder is the user's alone, whatever the umask gave it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QFileInfo info(folder);
    // A path that is not a directory, is a link or belongs to another user is refused, and no
    // preview path is offered.
    if (!info.isDir() || info.isSymLink() || info.ownerId() != uint(geteuid()))
        return {};
    return folder + QStringLiteral("/plintor_preview.jpg");
}

bool writePreview(const QImage &image, QString *path)
{
    const QString target = previewPicturePath();
    if (target.isEmpty() || image.isNull())
        return false;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPEG") || !file.commit())
        return false;
    if (path)
        *path = target;
    return true;
}

} // namespace PicturePage
