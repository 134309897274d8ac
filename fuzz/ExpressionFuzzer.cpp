// libFuzzer driver for the expression compiler: the input (UTF-8; its first byte picks the
// default attribute) compiled in both modes, rendered against a tagged file and against none,
// and matched, as the rename, parse and preset commands use an expression a user or a shared
// preset wrote.
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir *g_folder = nullptr;
CMediaFile *g_file = nullptr;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    g_folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/plintor-fuzz-XXXXXX"));
    const QString path = g_folder->path() + QStringLiteral("/tagged.mp3");
    if (!g_folder->isValid() || !QFile::copy(QStringLiteral(PLINTOR_SOURCE_DIR "/tests/data/tagged.mp3"), path))
        std::abort();
    g_file = CMediaFileMap::instance().GetOrCreate(path);
    if (!g_file || !g_file->ReadTags(true))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const auto attribute = uint8_t(data[0] % kFieldCount);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    for (const bool render : {true, false}) {
        const CMediaDynamicString expression(text, attribute, render);
        expression.Evaluate(g_file);
        expression.Evaluate(nullptr);
        if (!render) {
            CMediaDynamicString::CaptureMap captures;
            expression.MatchAttribute(g_file, captures);
        }
    }
    return 0;
}
