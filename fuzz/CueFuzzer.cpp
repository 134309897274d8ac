// libFuzzer driver for the BIN/CUE images the CD tests open as discs (tests/support/cdimage): the
// input is written as a cue sheet beside a small BIN image of the same base name (where libcdio
// looks for it), opened as the tests open an image, and its table of contents and first sectors
// are read. The program itself reads no cue sheet; what is fuzzed here is the tests' stand-in and
// libcdio 2.1's cue parser under it.
//
// Sheets libcdio 2.1 faults on, which the image opener keeps from it:
// - a first track number above the number of tracks, which libcdio writes before its table for
//   and then crashes in cdio_open_cue on (also a number that wraps there, such as "-4294967213",
//   read as 83): refused;
// - a CDTEXTFILE line naming something libcdio cannot read as a CD-TEXT file (missing, a folder,
//   /dev/null): libcdio refuses the sheet but loses the file's data source and the name of the
//   FILE line before it: refused;
// - lines whose copies libcdio loses (a FILE line no track follows, a CATALOG or an ISRC given
//   twice): left out of the copy of the sheet libcdio reads.
// fuzz/corpus/cue keeps a sheet of each refused kind; fuzz/lsan.supp suppresses nothing.
#include "CueImage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

QTemporaryDir *g_folder = nullptr;
constexpr int kImageSectors = 32;

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    g_folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/plintor-fuzz-XXXXXX"));
    QFile bin(g_folder->path() + QStringLiteral("/fuzz.bin"));
    if (!g_folder->isValid() || !bin.open(QIODevice::WriteOnly))
        std::abort();
    QByteArray sectors(kImageSectors * cdrom::SectorBytes, '\0');
    for (qsizetype i = 0; i < sectors.size(); ++i)
        sectors[i] = char(i * 7);
    bin.write(sectors);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = g_folder->path() + QStringLiteral("/fuzz.cue");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    std::unique_ptr<cdrom::CdDevice> device = cueimage::open(path);
    if (!device)
        return 0;
    cdrom::Toc toc;
    if (!device->readToc(&toc))
        return 0;
    std::vector<uint8_t> buffer(4 * cdrom::SectorBytes);
    for (size_t i = 0; i + 1 < toc.entries.size(); ++i)
        (void)device->readAudio(toc.entries[i].lsn, 4, buffer.data());
    return 0;
}
