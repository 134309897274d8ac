// The video viewer with the user's own player output on a real display: a video plays into it,
// and after the viewer is closed by its window's close button or by Alt+F4 the next video plays
// into it again, read from the screen's pixels.
#include "DisplayRun.h"

namespace {

class VideoViewer : public DisplayRun {
protected:
    void SetUp() override
    {
        DisplayRun::SetUp();
        m_playerOutput.clear(); // the user's player, with its video viewer
        // A red picture long enough to still play while the test looks at it.
        const QString folder = m_folders.root() + QStringLiteral("/Videos");
        ASSERT_TRUE(QDir().mkpath(folder));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("color=c=red:size=320x240:rate=10"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=22050"),
                      QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-c:v"), QStringLiteral("ffv1"),
                      QStringLiteral("-c:a"), QStringLiteral("flac"), folder + QStringLiteral("/clip.mkv")});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            << ffmpeg.readAllStandardError().constData();
        ASSERT_NO_FATAL_FAILURE(start({folder}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == 1; })) << "the folder was not listed";
        clickCell(0, 0);
        ASSERT_TRUE(waitForSelection({0}));
    }

    // The window's place on the screen as the X server has it (the viewer's native window may
    // not have heard where the window manager put it).
    QRect onScreen(const QJsonObject &window)
    {
        const QString info =
            m_display.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window.value(QStringLiteral("id")).toString()});
        const auto number = [&info](const char *label) {
            return info.section(QLatin1String(label), 1).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
        };
        return {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"), number("Height:")};
    }
    QJsonObject viewer()
    {
        for (const QJsonValue window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString() == QLatin1String("Plintor Video Viewer"))
                return window.toObject();
        return {};
    }
    // Play (the command, once the selection has reached it), and the viewer that shows.
    QJsonObject play()
    {
        EXPECT_TRUE(waitUntil([&] {
            return ask(QStringLiteral("actions"))
                .value(QStringLiteral("actions"))
                .toObject()
                .value(QStringLiteral("32841"))
                .toObject()
                .value(QStringLiteral("enabled"))
                .toBool();
        })) << "Play stays disabled";
        EXPECT_TRUE(ask(QStringLiteral("trigger 32841")).value(QStringLiteral("found")).toBool());
        QJsonObject shown;
        EXPECT_TRUE(waitUntil([&] { return !(shown = viewer()).isEmpty(); })) << "the video did not show";
        return shown;
    }
    // The share of the viewer's pixels on the screen that are red, the video's colour, once it
    // has drawn a few frames.
    double redShare(const QJsonObject &window)
    {
        double share = 0;
        waitUntil(
            [&] {
                const QRect rect = onScreen(window);
                const QString file = ask(QStringLiteral("grabScreen %1 %2 %3 %4")
                                             .arg(rect.x())
                                             .arg(rect.y())
                                             .arg(rect.width())
                                             .arg(rect.height()))
                                         .value(QStringLiteral("file"))
                                         .toString();
                const QImage image = file.isEmpty() ? QImage() : QImage(file).convertToFormat(QImage::Format_RGB32);
                if (image.isNull())
                    return false;
                int red = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        const QColor c = image.pixelColor(x, y);
                        red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
                    }
                share = double(red) / (image.width() * image.height());
                return share > 0.5;
            },
            15000);
        return share;
    }
    void closeByButton(const QJsonObject &window)
    {
        // openbox's close button, the last of the title bar, right of the window's contents.
        const QRect client = onScreen(window);
        const QStringList extents = m_display
                                        .run(QStringLiteral("xprop"),
                                             {QStringLiteral("-id"), window.value(QStringLiteral("id")).toString(),
                                              QStringLiteral("_NET_FRAME_EXTENTS")})
                                        .section(QLatin1Char('='), 1)
                                        .split(QLatin1Char(','));
        ASSERT_EQ(extents.size(), 4) << "the window manager gave the viewer no frame";
        const int right = extents[1].trimmed().toInt(), top = extents[2].trimmed().toInt();
        apartFromLastClick();
        ASSERT_TRUE(xdo(at({client.right() + right - top / 2, client.top() - top / 2}) +
                        QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    }
    void closeByKeys(const QJsonObject &window)
    {
        const QString id = window.value(QStringLiteral("id")).toString();
        ASSERT_TRUE(waitUntil([&] {
            xdo({QStringLiteral("windowactivate"), id});
            return viewer().value(QStringLiteral("active")).toBool();
        })) << "the viewer did not become active";
        key(QStringLiteral("alt+F4"));
    }
};

TEST_F(VideoViewer, AVideoPlaysIntoTheViewerAfterItWasClosedByButtonOrKeys)
{
    struct Case {
        const char *name;
        bool byButton;
    };
    const Case cases[] = {
        {"close button", true},
        {"Alt+F4", false},
    };
    QJsonObject window = play();
    ASSERT_FALSE(window.isEmpty());
    EXPECT_GT(redShare(window), 0.5) << "the first video plays into a black viewer";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.byButton)
            ASSERT_NO_FATAL_FAILURE(closeByButton(window));
        else
            ASSERT_NO_FATAL_FAILURE(closeByKeys(window));
        ASSERT_TRUE(waitUntil([&] { return viewer().isEmpty(); })) << "the viewer did not close";
        // The main window in front again, as the user goes back to the list.
        clickCell(0, 0);
        window = play();
        ASSERT_FALSE(window.isEmpty());
        EXPECT_GT(redShare(window), 0.5) << "the video after the viewer closed plays into a black viewer";
    }
}

} // namespace
