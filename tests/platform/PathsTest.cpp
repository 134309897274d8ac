#include "platform/Paths.h"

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
