#include "platform/Paths.h"
#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <thread>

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

TEST(Event, AutoResetWakesOneWaitAndResets)
{
    platform::Event event(platform::Event::Reset::Auto);
    EXPECT_FALSE(event.waitFor(0));
    std::thread setter([&event] { event.set(); });
    event.wait();
    setter.join();
    EXPECT_FALSE(event.waitFor(0)); // consumed by the wait

    platform::Event manual(platform::Event::Reset::Manual);
    manual.set();
    EXPECT_TRUE(manual.waitFor(0));
    EXPECT_TRUE(manual.waitFor(0)); // stays set until reset
    manual.reset();
    EXPECT_FALSE(manual.waitFor(0));
}
