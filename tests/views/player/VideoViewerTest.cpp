#include "views/player/VideoViewer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <thread>

// The engine asks for the video window on a streaming thread while the UI thread may be blocked
// waiting for the engine: the answer must not need the UI thread, and the window shows later.
TEST(VideoViewer, GivesItsWindowToAnotherThreadAndShowsOnTheUiThread)
{
    VideoViewer viewer;
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Plintor Video Viewer"));
    EXPECT_FALSE(viewer.isVisible());
    uintptr_t given = 0;
    std::thread streaming([&] { given = viewer.prepareForVideo(); });
    streaming.join(); // returned without the UI thread running its events
    EXPECT_NE(given, 0u);
    EXPECT_EQ(given, uintptr_t(viewer.winId()));
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.isVisible(); }, 1000));
}
