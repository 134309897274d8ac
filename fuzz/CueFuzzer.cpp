// libFuzzer driver for the CUE reader: the input is written as a cue sheet beside a small BIN
// image of the same base name (where libcdio looks for it), opened as the ripper opens an image,
// and its table of contents and first sectors are read.
#include "platform/cdrom/LibcdioDevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

QTemporaryDir *g_folder = nullptr;
constexpr int kImageSectors = 32;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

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
    std::unique_ptr<cdrom::CdDevice> device = cdrom::openLibcdioDevice(path);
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
