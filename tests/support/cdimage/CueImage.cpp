#include "CueImage.h"

#include "platform/cdrom/CdDriveRegistry.h"
#include "platform/cdrom/LibcdioDevice.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <cdio/cdio.h>

namespace cueimage {

namespace {

// libcdio 2.1's cue sheet parser copies some values into its image and loses the copy when a
// later line takes the same place, or when nothing ever takes it up: the name of a FILE line that
// no TRACK line follows (before the next FILE line or the end), a CATALOG number that another
// follows, a track's ISRC that another of the same track follows. None of those lines changes
// what the image holds (names of FILE lines are never read; the last CATALOG and ISRC stand), so
// a sheet that has them is handed to libcdio as a copy without them. The copy lies in a folder of
// its own beside a link to the image's BIN, where libcdio looks for it; a CD-TEXT file named
// relative to the sheet is named by its whole path there.
namespace cuesheet {

// libcdio reads a sheet with fgets into a buffer of this size: a longer line is read in pieces,
// each parsed as a line.
constexpr qint64 kLineBuffer = 4096;

// strtok over one line as libcdio's parser calls it: the line is a C string (it ends at the first
// NUL), each call goes on where the previous one stopped.
class Tokens {
public:
    explicit Tokens(const QByteArray &line)
        : m_line(line.left(qsizetype(std::strlen(line.constData()))))
    {}
    // The next token, or a null array when there is none.
    QByteArray next(const char *delimiters)
    {
        while (m_at < m_line.size() && std::strchr(delimiters, m_line[m_at]))
            ++m_at;
        if (m_at >= m_line.size())
            return {};
        const qsizetype from = m_at;
        while (m_at < m_line.size() && !std::strchr(delimiters, m_line[m_at]))
            ++m_at;
        QByteArray token = m_line.mid(from, m_at - from);
        if (m_at < m_line.size())
            ++m_at; // the delimiter that ended the token, overwritten by strtok
        return token;
    }

private:
    QByteArray m_line;
    qsizetype m_at = 0;
};

constexpr const char *kWords = " \t\n\r";
constexpr const char *kQuoted = "\"\t\n\r";

bool isCatalog(const QByteArray &number)
{
    if (number.size() != 13)
        return false;
    for (char c : number) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The number a TRACK line gives, read as libcdio reads it (the C library's sscanf with "%d", whose
// value wraps: "-4294967213" is 83); 0 for none.
int trackNumber(const QByteArray &field)
{
    int number = 0;
    return field.isEmpty() || std::sscanf(field.constData(), "%d", &number) != 1 ? 0 : number;
}

struct Scan {
    std::vector<qint64> lost; // the lines (as libcdio reads them, from 0) whose copies it loses
    int firstTrack = 0;       // the number of the first TRACK line
    int tracks = 0;           // how many TRACK lines there are
    QList<QByteArray> cdTextFiles; // the names CDTEXTFILE lines give, as written
};

Scan scan(QFile &sheet)
{
    Scan result;
    std::vector<qint64> &lost = result.lost;
    qint64 pendingFile = -1; // a FILE line no TRACK line has taken up yet
    qint64 lastCatalog = -1; // the CATALOG line in effect
    qint64 lastIsrc = -1;    // the current track's ISRC line in effect
    bool inTracks = false;   // a TRACK line was read: the global section is over
    QByteArray line(kLineBuffer, '\0');
    for (qint64 index = 0;; ++index) {
        const qint64 got = sheet.readLine(line.data(), kLineBuffer);
        if (got <= 0)
            break;
        Tokens tokens(line.left(got));
        const QByteArray keyword = tokens.next(kWords);
        if (keyword == "FILE") {
            if (tokens.next(kQuoted).isNull())
                continue; // refused: libcdio stops reading the sheet here and opens nothing
            if (pendingFile >= 0)
                lost.push_back(pendingFile);
            pendingFile = index;
        } else if (keyword == "TRACK") {
            const QByteArray number = tokens.next(kWords);
            if (result.tracks++ == 0)
                result.firstTrack = trackNumber(number);
            pendingFile = -1;
            lastIsrc = -1;
            inTracks = true;
        } else if (keyword == "CATALOG" && !inTracks) {
            if (!isCatalog(tokens.next(kWords)) || !tokens.next(kWords).isNull())
                continue; // refused
            if (lastCatalog >= 0)
                lost.push_back(lastCatalog);
            lastCatalog = index;
        } else if (keyword == "CDTEXTFILE") {
            const QByteArray file = tokens.next(kQuoted);
            if (!file.isNull())
                result.cdTextFiles.append(file);
        } else if (keyword == "ISRC" && inTracks) {
            if (tokens.next(kWords).isNull())
                continue; // refused
            if (lastIsrc >= 0)
                lost.push_back(lastIsrc);
            lastIsrc = index;
        }
    }
    if (pendingFile >= 0)
        lost.push_back(pendingFile);
    std::sort(lost.begin(), lost.end());
    return result;
}

// The folder part of a path as libcdio takes it, to which it joins relative names.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArrayLiteral(".") : path.left(slash);
}

// The BIN libcdio reads beside a sheet: the path with "cue" at its end made "bin" (or "CUE"
// "BIN"); none for any other name, which libcdio refuses.
QByteArray binOf(const QByteArray &cue)
{
    if (cue.size() <= 3)
        return {};
    if (cue.endsWith("cue"))
        return cue.chopped(3) + "bin";
    if (cue.endsWith("CUE"))
        return cue.chopped(3) + "BIN";
    return {};
}

// Whether libcdio can take the file a CDTEXTFILE line names as one: it reads at least 5 bytes of
// it. libcdio 2.1 refuses the sheet otherwise, but only once it has copied names of the sheet's
// FILE lines into its image and opened the file as a data source, which it then loses; a
// sheet that refers to such a file is not handed to it.
bool readableCdText(const QByteArray &sheetName, const QByteArray &file)
{
    QFile text(QFile::decodeName(file.startsWith('/') ? file : folderOf(sheetName) + '/' + file));
    if (!text.open(QIODevice::ReadOnly))
        return false;
    return text.read(5).size() == 5;
}

// Writes the sheet, without the given lines, into `folder` as image.cue beside a link image.bin
// to the BIN the sheet names by its own path; the copy's path, or an empty one when the sheet
// cannot be copied (libcdio then reads the sheet itself).
QByteArray copyWithout(QFile &sheet, const QByteArray &name, const std::vector<qint64> &dropped,
                       const QTemporaryDir &folder)
{
    const QByteArray bin = binOf(name);
    const QByteArray copyName = QFile::encodeName(folder.path()) + "/image.cue";
    if (bin.isEmpty() || !folder.isValid() || !sheet.seek(0))
        return {};
    const QByteArray target = bin.startsWith('/') ? bin : QFile::encodeName(QDir::currentPath()) + '/' + bin;
    if (!QFile::link(QFile::decodeName(target), folder.filePath(QStringLiteral("image.bin"))))
        return {};
    QFile copy(QFile::decodeName(copyName));
    if (!copy.open(QIODevice::WriteOnly))
        return {};
    // Named relative to the sheet, which may be named relative to the working folder: the copy
    // lies elsewhere, so the name it gets is whole.
    QByteArray folderName = folderOf(name);
    if (!folderName.startsWith('/'))
        folderName = QFile::encodeName(QDir::currentPath()) + '/' + folderName;
    QByteArray line(kLineBuffer, '\0');
    auto next = dropped.begin();
    for (qint64 index = 0;; ++index) {
        const qint64 got = sheet.readLine(line.data(), kLineBuffer);
        if (got <= 0)
            break;
        QByteArray piece = line.left(got);
        if (next != dropped.end() && *next == index) {
            ++next;
            continue;
        }
        Tokens tokens(piece);
        if (tokens.next(kWords) == "CDTEXTFILE") {
            const QByteArray file = tokens.next(kQuoted);
            if (!file.isNull() && !file.startsWith('/')) {
                const QByteArray whole = folderName + '/' + file;
                if (whole.contains('"') || whole.contains('\t') || whole.contains('\n') ||
                    whole.contains('\r'))
                    return {};
                piece = "CDTEXTFILE \"" + whole + "\"\n";
            }
        }
        // A piece that did not end a line must not be joined to the next one in the copy.
        if (!piece.endsWith('\n') && got == kLineBuffer - 1)
            piece += '\n';
        if (copy.write(piece) != piece.size())
            return {};
    }
    return copy.flush() ? copyName : QByteArray();
}

} // namespace cuesheet

// The image's device with the copy of its sheet libcdio was given, which goes with it. An image has
// no tray to lock.
class ImageDevice final : public cdrom::CdDevice {
public:
    ImageDevice(std::unique_ptr<cdrom::CdDevice> device, std::unique_ptr<QTemporaryDir> sheetCopy)
        : m_device(std::move(device))
        , m_sheetCopy(std::move(sheetCopy))
    {}
    bool readToc(cdrom::Toc *toc) override { return m_device->readToc(toc); }
    bool readAudio(int32_t lsn, int count, uint8_t *out) override
    {
        return m_device->readAudio(lsn, count, out);
    }
    bool setTrayLock(bool) override { return true; }

private:
    std::unique_ptr<cdrom::CdDevice> m_device;
    std::unique_ptr<QTemporaryDir> m_sheetCopy;
};

} // namespace

std::unique_ptr<cdrom::CdDevice> open(const QString &cue, QString *whyNot)
{
    cdrom::installLibcdioLog();
    QByteArray name = QFile::encodeName(cue);
    std::unique_ptr<QTemporaryDir> sheetCopy;
    QFile sheet(cue);
    if (sheet.open(QIODevice::ReadOnly)) {
        const cuesheet::Scan scan = cuesheet::scan(sheet);
        // libcdio 2.1 numbers its table from the first track's number and writes before the table
        // when that number is above the number of tracks (a sheet whose only track is 83 ends the
        // process): such a sheet is not handed to it.
        if (scan.firstTrack > scan.tracks) {
            if (whyNot)
                *whyNot = QStringLiteral(
                              "cannot open the CD image '%1': its first track's number (%2) is above its "
                              "number of tracks (%3)")
                              .arg(cue)
                              .arg(scan.firstTrack)
                              .arg(scan.tracks);
            return nullptr;
        }
        for (const QByteArray &file : scan.cdTextFiles) {
            if (!cuesheet::readableCdText(name, file)) {
                if (whyNot)
                    *whyNot = QStringLiteral("cannot open the CD image '%1': its CD-TEXT file '%2' cannot be read")
                                  .arg(cue, QFile::decodeName(file));
                return nullptr;
            }
        }
        if (!scan.lost.empty()) {
            sheetCopy =
                std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/plintor-cue-XXXXXX"));
            const QByteArray copy = cuesheet::copyWithout(sheet, name, scan.lost, *sheetCopy);
            if (!copy.isEmpty())
                name = copy;
            else
                sheetCopy.reset();
        }
    }
    std::unique_ptr<cdrom::CdDevice> device =
        cdrom::libcdioDevice(cdio_open(name.constData(), DRIVER_BINCUE));
    if (!device) {
        if (whyNot)
            *whyNot = QStringLiteral("cannot open the CD image '%1'").arg(cue);
        return nullptr;
    }
    return std::make_unique<ImageDevice>(std::move(device), std::move(sheetCopy));
}

char addDrive(const QString &cue)
{
    return cdrom::CdDriveRegistry::instance().add(cue, [cue] { return open(cue); });
}

} // namespace cueimage
