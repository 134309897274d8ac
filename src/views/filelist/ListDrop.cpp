/*
 * Widget-free helpers for drags over the file list. read classifies the mime data at every drag
 * enter. takeImage copies image data into the Incoming at the drop, and action picks the drop's
 * effect for a cell. pictureBytes turns whatever the Incoming holds into bytes for tags: drag
 * data, a local file, or a web address fetched through the fetcher registered with
 * setPictureFetcher. For dragging a picture out, pictureFileName names it and writeDragPicture
 * stores it as JPEG in the folder that privateDragFolder checks.
 */
#include "ListDrop.h"

#include "FolderScan.h"
#include "PlaylistReader.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "fields/TextUtils.h"
#include "views/shared/OfferedPicture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

namespace ListDrop {

namespace {

// Pictures in tags are seldom above a few megabytes; a larger file is not a cover.
constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;
// Longest name a dragged-out picture gets.
constexpr int kMaxPictureName = 259;

PictureFetcher &fetcherSlot()
{
    // Holds the only registered fetcher; an empty function means that none is registered.
    static PictureFetcher fetcher; // set once at start-up, UI thread
    return fetcher;
}

bool isWebAddress(const QUrl &url)
{
    // An invalid address, or any scheme other than http and https, is refused, so the fetcher
    // never receives file or other addresses.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool isJpegOrPng(const QByteArray &bytes)
{
    // Only the leading bytes are compared; the rest is not decoded, so such bytes are kept exactly
    // as given.
    return bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG\r\n\x1A\n");
}

QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    // Returns empty when the writer fails, and callers treat empty as failure; a quality of -1
    // leaves the writer's default.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return out;
}

// Tags keep JPEG and PNG; any other picture is stored as PNG.
QByteArray storable(const QByteArray &bytes, QString *whyNot)
{
    // JPEG and PNG pass through untouched; any other format Qt can decode is encoded again as PNG.
    if (isJpegOrPng(bytes))
        return bytes;
    QImage image;
    if (!image.loadFromData(bytes)) {
        *whyNot = QStringLiteral("the dropped data is not a picture");
        return {};
    }
    return encode(image, "png");
}

} // namespace

bool isPictureFile(const QString &path)
{
    static const QStringList extensions{QStringLiteral("jpe"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                        QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("png"),
                                        QStringLiteral("tif"), QStringLiteral("tiff")};
    // suffix() is the text after the last dot, so "cover.JPG" matches and "cover.jpg.txt" does
    // not.
    return extensions.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

Incoming read(const QMimeData &data)
{
    Incoming in;
    QStringList local;
    QUrl web;
    // Local paths are kept in drop order; only the first http(s) address is remembered.
    for (const QUrl &url : data.urls()) {
        if (url.isLocalFile())
            local.append(url.toLocalFile());
        else if (!web.isValid() && isWebAddress(url))
            web = url;
    }
    // Local files outrank image data and text. With two files the label reads "(2 files)", and the
    // files are not checked one by one.
    if (!local.isEmpty()) {
        in.paths = local;
        in.kind = Kind::Files;
        if (local.size() > 1) {
            in.label = QStringLiteral("(%1 files)").arg(local.size());
            return in;
        }
        const QString &path = local.first();
        in.label = QFileInfo(path).fileName();
        if (isPictureFile(path))
            in.kind = Kind::Picture;
        else if (!QFileInfo(path).isDir() && !PlaylistReader::isPlaylistFile(path) &&
                 !FolderScan::isListableFile(path))
            in = Incoming();
        return in;
    }
    if (data.hasImage()) {
        // Only the kind is noted; reading image bytes at every drag enter would be wasted, so
        // takeImage does it at the drop.
        in.kind = Kind::Picture;
        return in;
    }
    // A web address counts only when its path ends in a picture extension; other addresses fall
    // through to the text check.
    if (web.isValid() && isPictureFile(web.path())) {
        in.kind = Kind::Picture;
        in.pictureUrl = web;
        in.label = QFileInfo(web.path()).fileName();
        return in;
    }
    if (data.hasText() && !data.text().isEmpty()) {
        in.kind = Kind::Text;
        in.text = data.text();
        in.label = in.text;
    }
    return in;
}

void takeImage(const QMimeData &data, Incoming &in)
{
    // Runs only for a picture without a local path. It prefers the bytes in the source's own
    // format and decodes to a QImage only when none are offered.
    if (in.kind != Kind::Picture || !in.paths.isEmpty() || !data.hasImage())
        return;
    in.imageBytes = OfferedPicture::bytes(data);
    if (!in.imageBytes.isEmpty())
        return;
    in.image = qvariant_cast<QImage>(data.imageData());
}

Action action(Kind kind, const Target &target, Keys keys)
{
    switch (kind) {
    case Kind::Text:
        if (!target.rowHit || !target.writable || !target.available)
            return Action::None;
        // Ctrl is tested first, so Ctrl+Alt moves the text.
        if (keys.ctrl)
            return Action::Move;
        return keys.alt ? Action::Copy : Action::None;
    case Kind::Files:
        // Files link wherever they land, whatever the target.
        return Action::Link;
    case Kind::Picture:
        return target.rowHit && target.available ? Action::Copy : Action::None;
    case Kind::None:
        break;
    }
    return Action::None;
}

std::vector<CMediaFile *> movedOrder(const std::vector<CMediaFile *> &rows,
                                     const std::vector<CMediaFile *> &block, int position, int *blockStart)
{
    // Worked example: rows A B C D E, block [D, B], position 2. A is kept, B is skipped, and at C
    // (r=2) the block goes in at index 1. D is skipped, then E follows. The result is A D B C E
    // with blockStart 1. The position counts the original rows, block rows included.
    const std::unordered_set<const CMediaFile *> moving(block.begin(), block.end());
    const int total = int(rows.size());
    position = std::clamp(position, 0, total);
    std::vector<CMediaFile *> order;
    order.reserve(rows.size());
    int start = -1;
    for (int r = 0; r < total; ++r) {
        CMediaFile *file = rows[size_t(r)];
        if (moving.count(file))
            continue;
        if (start < 0 && r >= position) {
            start = int(order.size());
            order.insert(order.end(), block.begin(), block.end());
        }
        order.push_back(file);
    }
    // Reached when position equals the row count or every row from position on is in the block;
    // the block then goes at the end.
    if (start < 0) {
        start = int(order.size());
        order.insert(order.end(), block.begin(), block.end());
    }
    if (blockStart)
        *blockStart = start;
    return order;
}

bool shouldClearSource(const CMediaFile *source, int sourceAttribute,
                       const std::vector<CMediaFile *> &written, int writtenAttribute)
{
    // No source, or the state column (attribute 0 or less), never clears. A different written
    // attribute always clears, and the same attribute clears only when the source file was not
    // written.
    if (!source || sourceAttribute <= 0)
        return false;
    if (sourceAttribute != writtenAttribute)
        return true;
    return std::find(written.begin(), written.end(), source) == written.end();
}

QString pictureFileName(const CMediaFile *file)
{
    // Compiled once: the same expression names every dragged picture.
    static const CMediaDynamicString expression(
        QStringLiteral("{{<band|artist> - }<album>|<band|artist|title|fn>}.jpg"), FieldTitle, true);
    QString name = expression.Evaluate(file);
    Misc::MakeValidFileName(name, Misc::FolderSeparators::Replace);
    // For example, a 300-character name becomes its first 255 characters plus ".jpg", which is 259
    // in all.
    if (name.size() > kMaxPictureName)
        name = name.left(kMaxPictureName - 4) + QStringLiteral(".jpg");
    return name;
}

QString privateDragFolder(QString *whyNot)
{
    // The user id in the name gives each user a folder of their own. EEXIST is accepted here,
    // because the check below decides whether an existing folder may be used.
    const QString path = QDir::tempPath() + QStringLiteral("/plintor-drag-") + QString::number(getuid());
    const QByteArray native = QFile::encodeName(path);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *whyNot = QStringLiteral("cannot make the folder '%1': %2")
                      .arg(path, QString::fromLocal8Bit(strerror(errno)));
        return {};
    }
    // Another user could have made the name first: only our own private folder will do.
    struct stat info {};
    // lstat does not follow a symbolic link, so a link placed at the name fails S_ISDIR. The
    // folder must belong to this user and have no group or other permission bits.
    if (lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 0077) != 0) {
        *whyNot = QStringLiteral("the folder '%1' is not a private folder of this user").arg(path);
        return {};
    }
    return path;
}

QString writeDragPicture(const QByteArray &picture, const QString &name, QString *whyNot)
{
    QImage image;
    // Decoding and encoding again makes any stored format come out as JPEG. The conversion to
    // RGB32 drops any alpha channel before JPEG encoding at quality 90.
    if (!image.loadFromData(picture)) {
        *whyNot = QStringLiteral("the file's picture cannot be read");
        return {};
    }
    const QByteArray jpeg = encode(image.convertToFormat(QImage::Format_RGB32), "jpeg", 90);
    if (jpeg.isEmpty()) {
        *whyNot = QStringLiteral("the picture cannot be written as JPEG");
        return {};
    }
    const QString folder = privateDragFolder(whyNot);
    if (folder.isEmpty())
        return {};
    const QString path = folder + QLatin1Char('/') + name;
    // QSaveFile writes to a temporary file and renames it at commit, so a failed write leaves
    // nothing at `path`; an existing file of the same name is replaced.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() || !out.commit()) {
        *whyNot = QStringLiteral("cannot write '%1': %2").arg(path, out.errorString());
        return {};
    }
    return path;
}

void setPictureFetcher(PictureFetcher fetcher)
{
    fetcherSlot() = std::move(fetcher);
}

bool hasPictureFetcher()
{
    return bool(fetcherSlot());
}

std::optional<QByteArray> fetchPicture(const QUrl &url, const std::atomic<bool> &abort)
{
    // The slot is set once at start-up, before any drop can ask for it.
    if (!fetcherSlot() || !isWebAddress(url))
        return std::nullopt;
    // Whatever the registered fetcher returns is passed through unchanged; size and format are
    // checked by fetchedPictureBytes.
    return fetcherSlot()(url, abort);
}

QByteArray fetchedPictureBytes(const QUrl &url, const std::atomic<bool> &abort, QString *whyNot)
{
    const std::optional<QByteArray> bytes = fetchPicture(url, abort);
    if (!bytes) {
        *whyNot = hasPictureFetcher()
                      ? QStringLiteral("cannot fetch the picture '%1'").arg(url.toDisplayString())
                      : QStringLiteral("pictures cannot be fetched from the web");
        return {};
    }
    // The size cap is checked on the fetched bytes before any decoding.
    if (bytes->size() > kMaxPictureBytes) {
        *whyNot = QStringLiteral("the picture '%1' is too large").arg(url.toDisplayString());
        return {};
    }
    return storable(*bytes, whyNot);
}

QByteArray pictureBytes(const Incoming &in, QString *whyNot)
{
    // Sources are tried in order: offered bytes, the decoded image, the web address, then a single
    // local picture file.
    if (!in.imageBytes.isEmpty()) {
        if (in.imageBytes.size() > kMaxPictureBytes) {
            *whyNot = QStringLiteral("the dropped picture is too large");
            return {};
        }
        return storable(in.imageBytes, whyNot);
    }
    if (!in.image.isNull())
        return encode(in.image, "png");
    if (in.pictureUrl.isValid()) {
        // This flag never turns true, so the fetch runs until the fetcher itself returns.
        const std::atomic<bool> never{false};
        return fetchedPictureBytes(in.pictureUrl, never, whyNot);
    }
    if (in.paths.size() != 1 || !isPictureFile(in.paths.first())) {
        *whyNot = QStringLiteral("the drop holds no picture");
        return {};
    }
    QFile file(in.paths.first());
    // The size is checked before opening, so an oversized file is never read into memory.
    if (file.size() > kMaxPictureBytes) {
        *whyNot = QStringLiteral("the picture '%1' is too large").arg(file.fileName());
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *whyNot = QStringLiteral("cannot read '%1': %2").arg(file.fileName(), file.errorString());
        return {};
    }
    return storable(file.readAll(), whyNot);
}

} // namespace ListDrop
