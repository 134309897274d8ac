#include "platform/files/Paths.h"
#include "platform/files/FileNames.h"

#include <gtest/gtest.h>

TEST(Paths, SettingsFolderFollowsPlintorHome)
{
    const QByteArray saved = qgetenv("PLINTOR_HOME");
    qputenv("PLINTOR_HOME", "/tmp/somewhere/");
    EXPECT_EQ(platform::settingsFolder(), QStringLiteral("/tmp/somewhere/Brasswick/Plintor/2/"));
    qunsetenv("PLINTOR_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-config");
    EXPECT_EQ(platform::settingsFolder(), QStringLiteral("/tmp/xdg-config/Brasswick/Plintor/2/"));
    qputenv("PLINTOR_HOME", saved);
}

// Names read from the file system: UTF-8 ones (any script) are text that opens them again; bytes
// that are not UTF-8 are said with the one sentence, never opened under a look-alike name.
TEST(FileNames, OnlyUtf8NamesDecodeToTextThatNamesThem)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        bool decodable;
    };
    const Case cases[] = {
        {"plain", "Track 01.mp3", true},
        {"accented", "Caf\xc3\xa9.mp3", true},
        {"Latin-1 byte", "Caf\xe9.mp3", false},
        {"cut sequence", "Caf\xc3", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString name;
        EXPECT_EQ(platform::decodeFileName(c.bytes, name), c.decodable);
        EXPECT_EQ(name.contains(QChar::ReplacementCharacter), !c.decodable) << qPrintable(name);
    }
    EXPECT_EQ(platform::undecodableNameLine(QStringLiteral("list"), QStringLiteral("/m/Caf\uFFFD.mp3")),
              QStringLiteral("Cannot list /m/Caf\uFFFD.mp3: the name is not valid UTF-8 text, which Plintor "
                             "cannot open."));
}
