/*
 * Backs the per-test temporary folder: files are written, read and checked by name under it, and
 * fixtures are copied in from fixturePath, which uses PLINTOR_TEST_DATA when set and the source
 * tree's tests/data otherwise.
 */
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TempDir::TempDir()
{
    EXPECT_TRUE(m_dir.isValid());
}

QString TempDir::write(const QString &name, const QByteArray &bytes) const
{
    const QString full = path(name);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(full);
    file.write(bytes);
    return full;
}

QByteArray TempDir::read(const QString &name) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TempDir::exists(const QString &name) const
{
    return QFileInfo::exists(path(name));
}

QString TempDir::copyFixture(const QString &fixture, const QString &as) const
{
    const QString target = path(as.isEmpty() ? fixture : as);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy does not overwrite, so a file left by an earlier copy is removed first. The copy
    // is then made writable by its owner, whatever the fixture's own mode.
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(fixturePath(fixture), target)) << qPrintable(fixture);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

QString fixturePath(const QString &name)
{
    QString base = qEnvironmentVariable("PLINTOR_TEST_DATA");
    if (base.isEmpty())
        base = QStringLiteral(PLINTOR_SOURCE_DIR "/tests/data");
    return base + QLatin1Char('/') + name;
}
