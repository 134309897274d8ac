#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder for one test, removed with everything in it when the test ends.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Writes `bytes` to `name` (folders are made); returns the full path.
    QString write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;
    bool exists(const QString &name) const;
    // Copies a fixture from tests/data into this folder; returns the copy's path.
    QString copyFixture(const QString &fixture, const QString &as = QString()) const;

private:
    QTemporaryDir m_dir;
};

// The full path of a fixture under tests/data.
QString fixturePath(const QString &name);
