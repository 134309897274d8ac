/*
 * Reads and writes the settings root as one file: a seven-byte signature, a 32-bit little-endian
 * field carrying the format version in bits 13 to 20, a 4-byte key, then the root's entries passed
 * through the file's filter set up with that key. Loading tries the given path and then its
 * backup, both into the same root. Saving writes the main file first and only then copies it over
 * the backup, so the backup is only refreshed from a file whose write completed. Archive errors
 * and allocation failures end either direction with false.
 */
#include "SettingsFile.h"

#include "Archive.h"
#include "FileEncrypt.h"
#include "VarMap.h"
#include "platform/files/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <mutex>
#include <random>

namespace Settings {

namespace {

constexpr char kSignature[7] = {'P', 'l', 'i', 'n', 't', 'o', 'r'};
constexpr uint32_t kFormatVersion = 1;
constexpr int kVersionShift = 13;
constexpr uint32_t kVersionMask = 0xFFu << kVersionShift;

// Fifteen random bits, as the file's version and key fields have always held.
uint32_t random15()
{
    // One generator is shared by every call, so each draw is taken under the lock.
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    return generator() & 0x7FFF;
}

bool copyInPlace(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    // One 64 KiB block on the stack per call.
    char block[64 * 1024];
    for (;;) {
        const qint64 n = source.read(block, sizeof block);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (target.write(block, n) != n)
            return false;
    }
    // Until commit, QSaveFile writes to a temporary file; any early return discards it and leaves
    // the old backup as it was.
    return target.commit();
}

} // namespace

QString GetSettingsPath()
{
    const QString folder = platform::settingsFolder();
    // The folder is joined without adding a separator.
    return folder.isEmpty() ? QStringLiteral("Settings.dat") : folder + QStringLiteral("Settings.dat");
}

QString BackupPathOf(const QString &path)
{
    return path + QStringLiteral(".bckup");
}

bool LoadFile(CVarMap &root, const QString &path)
{
    CFileEncrypt file;
    if (!file.Open(path, CFileEncrypt::OpenMode::Read))
        return false;
    try {
        char signature[sizeof kSignature];
        if (file.Read(signature, sizeof signature) != sizeof signature
            || std::memcmp(signature, kSignature, sizeof kSignature) != 0)
            return false;
        uchar field[4];
        if (file.Read(field, 4) != 4)
            return false;
        // Bits outside the mask are random and ignored.
        root.m_formatVersion = (qFromLittleEndian<uint32_t>(field) & kVersionMask) >> kVersionShift;
        uchar key[4];
        if (file.Read(key, 4) != 4)
            return false;
        // The 15 header bytes stay unfiltered; the key must be read before the filter starts, as
        // SaveFile writes it before starting its own.
        file.BeginFilter(key, 4, 1);
        Archive ar(file, Archive::Mode::Load, 4096);
        root.Serialize(ar);
        file.Close();
        return true;
    } catch (const ArchiveError &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

LoadedFrom LoadSettings(CVarMap &root, const QString &path)
{
    if (LoadFile(root, path))
        return LoadedFrom::Main;
    if (LoadFile(root, BackupPathOf(path)))
        return LoadedFrom::Backup;
    return LoadedFrom::Neither;
}

bool SaveFile(const CVarMap &root, const QString &path)
{
    // mkpath also succeeds when the folder already exists.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    CFileEncrypt file;
    if (!file.Open(path, CFileEncrypt::OpenMode::Write))
        return false;
    try {
        file.Write(kSignature, sizeof kSignature);
        uchar field[4];
        // The low 13 random bits survive the mask: 0x1ABC becomes 0x1ABC | 0x2000 = 0x3ABC, and
        // LoadFile reads (0x3ABC & 0x1FE000) >> 13 = 1.
        qToLittleEndian<uint32_t>((random15() & ~kVersionMask) | (kFormatVersion << kVersionShift), field);
        file.Write(field, 4);
        uchar key[4];
        qToLittleEndian<uint32_t>(random15(), key);
        file.Write(key, 4);
        file.BeginFilter(key, 4, 1);
        Archive ar(file, Archive::Mode::Store, 512);
        root.Store(ar);
        ar.Close();
        file.Close();
    } catch (const ArchiveError &) {
        file.Abandon();
        return false;
    } catch (const std::bad_alloc &) {
        file.Abandon();
        return false;
    }
    // A false result from here means the main file was already written but the backup was not
    // refreshed.
    return copyInPlace(path, BackupPathOf(path));
}

bool SaveFile(const CVarMap &root)
{
    return SaveFile(root, GetSettingsPath());
}

} // namespace Settings
