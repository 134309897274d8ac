#pragma once

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

// A folder of small MP3 files, "Track 01.mp3" onwards, each titled "Song 01" onwards and by
// "Artist", as a user's music folder holds; their tags are read back with mutagen.
class DisplayFiles {
public:
    // Makes the folder with `count` files (call under ASSERT_NO_FATAL_FAILURE).
    void make(const QString &folder, int count)
    {
        m_folder = folder;
        ASSERT_TRUE(QDir().mkpath(folder));
        QStringList tags;
        for (int i = 1; i <= count; ++i) {
            const QString path = filePath(i);
            ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tone.mp3")), path));
            QFile::setPermissions(path,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            tags << path << QStringLiteral("TIT2")
                 << QStringLiteral("Song %1").arg(i, 2, 10, QLatin1Char('0'));
            tags << path << QStringLiteral("TPE1") << QStringLiteral("Artist");
        }
        ASSERT_TRUE(setTags(tags));
    }

    QString folder() const { return m_folder; }
    QString filePath(int number) const
    {
        return m_folder + QStringLiteral("/Track %1.mp3").arg(number, 2, 10, QLatin1Char('0'));
    }

    // Writes ID3 text frames as another program would: path, frame, value, path, frame, value...
    // The tag is saved as ID3v2.3, or as `version`.
    static bool setTags(const QStringList &triples, int version = 3)
    {
        const QString script = QStringLiteral(
            "import sys, mutagen.id3 as m\n"
            "v, a = int(sys.argv[1]), sys.argv[2:]\n"
            "for i in range(0, len(a), 3):\n"
            "    try:\n        t = m.ID3(a[i])\n    except m.ID3NoHeaderError:\n        t = m.ID3()\n"
            "    t.add(getattr(m, a[i + 1])(encoding=3, text=[a[i + 2]]))\n"
            "    t.save(a[i], v2_version=v)\n");
        return python(QStringList{QStringLiteral("-c"), script, QString::number(version)} + triples)
            .has_value();
    }
    static bool setTag(const QString &path, const QString &frame, const QString &value)
    {
        return setTags({path, frame, value});
    }
    // Unsynchronised lyrics (USLT) as another program writes them.
    static bool setLyrics(const QString &path, const QString &lyrics)
    {
        const QString script = QStringLiteral(
            "import sys, mutagen.id3 as m\n"
            "t = m.ID3(sys.argv[1])\n"
            "t.add(m.USLT(encoding=3, lang='eng', desc='', text=sys.argv[2]))\n"
            "t.save(sys.argv[1], v2_version=3)\n");
        return python({QStringLiteral("-c"), script, path, lyrics}).has_value();
    }
    // The text of an ID3 frame as mutagen reads it; empty when the frame is not there.
    static QString tag(const QString &path, const QString &frame)
    {
        const std::optional<QJsonObject> tag = id3(path);
        if (!tag)
            return QStringLiteral("<unreadable>");
        return tag->value(QStringLiteral("frames")).toObject().value(frame).toArray().first().toString();
    }
    // The ID3v2 tag's version (3 or 4); 0 without one, -1 when the file cannot be read.
    static int id3Version(const QString &path)
    {
        const std::optional<QJsonObject> tag = id3(path);
        return tag ? tag->value(QStringLiteral("version")).toInt() : -1;
    }

private:
    static std::optional<QJsonObject> id3(const QString &path)
    {
        const std::optional<QByteArray> out =
            python({fixturePath(QStringLiteral("../support/read_tags.py")), path});
        if (!out)
            return std::nullopt;
        return QJsonDocument::fromJson(*out).object().value(QStringLiteral("id3")).toObject();
    }
    static std::optional<QByteArray> python(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"), arguments);
        if (!process.waitForFinished(20000) || process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    }

    QString m_folder;
};
