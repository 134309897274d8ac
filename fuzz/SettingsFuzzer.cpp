// libFuzzer driver for the stored settings (PLINTOR_FUZZ_WHAT 1: a whole Settings.dat read as the
// program reads it at start-up, then the same bytes as the unscrambled record of its values) and
// for the preset record (2: a preset tree, as Settings.dat and preset exchange files hold it).
#include "fields/Fields.h"
#include "settings/Archive.h"
#include "settings/Preset.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

QTemporaryDir *g_folder = nullptr;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

class Bytes final : public Settings::ArchiveStream {
public:
    Bytes(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    uint32_t read(void *buffer, uint32_t count) override
    {
        const auto n = static_cast<uint32_t>(std::min<size_t>(count, m_size - m_pos));
        if (n)
            std::memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return n;
    }
    void write(const void *, uint32_t) override { std::abort(); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    RegisterFieldKeywords(); // as start-up does before the settings are loaded
    g_folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/plintor-fuzz-XXXXXX"));
    if (!g_folder->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
#if PLINTOR_FUZZ_WHAT == 1
    const QString path = g_folder->path() + QStringLiteral("/Settings.dat");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    {
        Settings::CVarMap root;
        Settings::LoadSettings(root, path);
    }
    try {
        Settings::CVarMap root;
        Bytes stream(data, size);
        Settings::Archive ar(stream, Settings::Archive::Mode::Load);
        root.Serialize(ar);
    } catch (const Settings::ArchiveError &) {
    } catch (const std::bad_alloc &) {
    }
#else
    try {
        Presets::PPtr tree(new Presets::Preset);
        Bytes stream(data, size);
        Settings::Archive ar(stream, Settings::Archive::Mode::Load);
        tree->Serialize(ar);
    } catch (const Settings::ArchiveError &) {
    }
#endif
    return 0;
}
