// libFuzzer driver for one tag back-end (PLINTOR_FUZZ_EXTENSION: m4a, dsf, wma, ...): the input is
// written as a file of that type in a temporary folder and read as a file list reads it, every
// attribute, the picture and the info text. With PLINTOR_FUZZ_WRITE a title, a comment and a
// cover picture, each too long for any room the file keeps, are saved into it as well, in one
// save: a save may be refused, and then must leave the file byte for byte as it was; one that
// succeeds must leave a file the back-end (the program's own reader) reads again, with exactly
// the new title, comment and picture.
#include "fields/Fields.h"
#include "tags/Tag.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

QTemporaryDir *g_folder = nullptr;

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{}

class Owner final : public TagOwner {
public:
    explicit Owner(QString path)
        : m_path(std::move(path))
    {}
    QString tagPath() const override { return m_path; }
    void setTagFlag(uint32_t, bool) override {}

private:
    QString m_path;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    g_folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/plintor-fuzz-XXXXXX"));
    if (!g_folder->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = g_folder->path() + QStringLiteral("/fuzz." PLINTOR_FUZZ_EXTENSION);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    Owner owner(path);
    std::unique_ptr<CTag__> tag = CreateTagForExtension(QStringLiteral(PLINTOR_FUZZ_EXTENSION), &owner);
    if (!tag)
        std::abort(); // the driver was built for an extension no back-end serves
    if (tag->Open()) {
        QString value;
        for (int row = 0; row < kFieldCount; ++row)
            tag->GetField(row, value);
        tag->GetPicture();
        tag->GetInfoText();
#ifdef PLINTOR_FUZZ_WRITE
        const QString title = QStringLiteral("Fuzzed title");
        const QString comment(5000, QLatin1Char('c'));
        // A JPEG's signature before bytes of its own: a cover as the back-end takes it.
        const QByteArray cover = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(20000, 'p');
        CSmartBuffer picture(uint32_t(cover.size()));
        std::memcpy(picture.data(), cover.constData(), size_t(cover.size()));
        tag->SetField(2, title);   // Title
        tag->SetField(7, comment); // Comment
        const bool withCover = tag->SetPicture(picture, QStringLiteral("image/jpeg"));
        if (!tag->Save()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) ||
                file.readAll() !=
                    QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)))
                std::abort(); // a refused save changed the file
        } else {
            // A save that reported success must leave exactly the values set, read by a fresh
            // back-end from the file as it now is.
            std::unique_ptr<CTag__> again =
                CreateTagForExtension(QStringLiteral(PLINTOR_FUZZ_EXTENSION), &owner);
            QString readTitle;
            QString readComment;
            if (!again->Open() || !again->GetField(2, readTitle) || readTitle != title ||
                !again->GetField(7, readComment) || readComment != comment)
                std::abort();
            if (withCover) {
                const CSmartBuffer read = again->GetPicture();
                if (QByteArray(reinterpret_cast<const char *>(read.data()), qsizetype(read.size())) != cover)
                    std::abort(); // a saved cover the program's own reader does not read back
            }
        }
#endif
    }
    return 0;
}
