// The stand-alone player window under a real mouse: it is dragged by its body, and neither a drag
// nor the double click that docks it again keeps the pointer from the rest of the program.
#include "DisplayRun.h"
#include "DisplayFiles.h"

namespace {

class PlayerWindow : public DisplayRun {
protected:
    void SetUp() override
    {
        DisplayRun::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 4));
        ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == 4; })) << "the folder was not listed";
    }
    // The stand-alone player's place on the screen; empty while it is not shown.
    QRect standAlone()
    {
        for (const QJsonValue &window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray()) {
            const QJsonObject w = window.toObject();
            if (w.value(QStringLiteral("name")).toString() == QLatin1String("CViewPlayer")) {
                const QJsonObject r = w.value(QStringLiteral("rect")).toObject();
                return {r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                        r.value(QStringLiteral("w")).toInt(), r.value(QStringLiteral("h")).toInt()};
            }
        }
        return {};
    }
    QString grabber() { return ask(QStringLiteral("list")).value(QStringLiteral("grabber")).toString(); }

    DisplayFiles m_files;
};

TEST_F(PlayerWindow, DraggingAndDockingLeaveThePointerFree)
{
    ASSERT_TRUE(ask(QStringLiteral("trigger 33005")).value(QStringLiteral("found")).toBool()); // Stand Alone Player
    QRect place;
    ASSERT_TRUE(waitUntil([&] { return !(place = standAlone()).isEmpty(); })) << "no stand-alone player";
    // Between the forward button and the time display, clear of every control, is its body.
    const QPoint inside(125, 10);
    const QPoint body = place.topLeft() + inside;
    drag({body, body + QPoint(10, 10), body + QPoint(40, 30)});
    EXPECT_TRUE(waitUntil([&] { return standAlone().topLeft() == place.topLeft() + QPoint(40, 30); }))
        << "the player was not dragged: " << standAlone().x() << "," << standAlone().y();
    EXPECT_EQ(grabber().toStdString(), "") << "the player holds the pointer after its drag";
    clickCell(1, 0);
    EXPECT_TRUE(waitForSelection({1})) << "the click after the drag did not reach the list";

    // Out on the desktop below the main window, a double click on its body docks it in the main
    // window again: the second release then finds no window of the program under the pointer.
    QRect main;
    for (const QJsonValue &window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
        if (window.toObject().value(QStringLiteral("name")).toString() == QLatin1String("MainFrame")) {
            const QJsonObject r = window.toObject().value(QStringLiteral("rect")).toObject();
            main = QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                         r.value(QStringLiteral("w")).toInt(), r.value(QStringLiteral("h")).toInt());
        }
    ASSERT_FALSE(main.isEmpty());
    const QPoint from = standAlone().topLeft() + inside;
    const QPoint out(main.center().x(), main.bottom() + 40 + inside.y());
    drag({from, from + QPoint(0, 10), out});
    ASSERT_TRUE(waitUntil([&] { return standAlone().topLeft() + inside == out; })) << "the player did not leave the window";
    const QPoint moved = out;
    ASSERT_NO_FATAL_FAILURE(moveTo(moved));
    apartFromLastClick();
    ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                               QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return standAlone().isEmpty(); })) << "the double click did not dock the player";
    EXPECT_EQ(grabber().toStdString(), "") << "the hidden player holds the pointer";
    clickCell(2, 0);
    EXPECT_TRUE(waitForSelection({2})) << "the click after docking the player did not reach the list";
}

} // namespace
