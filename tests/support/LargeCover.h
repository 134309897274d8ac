#pragma once
// A Matroska file whose cover is too large to show, as mkvmerge attaches one.
#include "ToolRun.h"

#include "tags/matroska/MatroskaAttachments.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

// Makes `path` from the fixture tagged.mkv with a PNG named cover.png a megabyte over the size
// shown, all but its signature zeros (the PNG is a hole on the disk; the file is not).
inline void makeMatroskaWithLargeCover(const QString &path, const QString &fixture)
{
    const QString png = path + QStringLiteral(".cover.png");
    {
        QFile file(png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray("\x89PNG\r\n\x1A\n", 8)), 8);
    }
    ASSERT_EQ(::truncate(QFile::encodeName(png).constData(), MatroskaAttachments::kMaxCoverBytes + (1 << 20)),
              0);
    const ToolOutput made =
        runTool(QStringLiteral("mkvmerge"),
                {QStringLiteral("-q"), QStringLiteral("-o"), path, QStringLiteral("--attachment-mime-type"),
                 QStringLiteral("image/png"), QStringLiteral("--attachment-name"),
                 QStringLiteral("cover.png"), QStringLiteral("--attach-file"), png, fixture});
    ASSERT_EQ(made.exitCode, 0) << made.out.constData() << made.err.constData();
    ASSERT_TRUE(QFile::remove(png));
}
