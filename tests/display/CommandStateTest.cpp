// The main window's commands in the states a user meets them, against the enabling table the
// program follows: no command the table enables in a state may be disabled there.
#include "DisplayRun.h"
#include "CommandStateTable.h"
#include "DisplayFiles.h"

namespace {

using namespace CommandStateTable;

class CommandStates : public DisplayRun {
protected:
    // The commands (ids below the preset range) whose enabled state differs from the table's.
    // `when`: "" for now, "atshow" for the moment the main window was first shown.
    QStringList differences(const ListState &state, const QString &when = QString())
    {
        std::map<uint32_t, Seen> seen;
        const QJsonObject actions =
            ask(QStringLiteral("actions ") + when).value(QStringLiteral("actions")).toObject();
        for (auto it = actions.begin(); it != actions.end(); ++it) {
            const QJsonObject action = it.value().toObject();
            seen[it.key().toUInt()] = {action.value(QStringLiteral("enabled")).toBool(),
                                       action.value(QStringLiteral("text")).toString()};
        }
        return CommandStateTable::differences(seen, state);
    }

    void expectStates(const ListState &state)
    {
        SCOPED_TRACE(state.name);
        QStringList seen;
        // The frame refreshes its commands on a timer: the last look counts.
        waitUntil([&] { return (seen = differences(state)).isEmpty(); }, 5000);
        EXPECT_TRUE(seen.isEmpty()) << qPrintable(seen.join(QLatin1Char('\n')));
        EXPECT_GT(ask(QStringLiteral("actions")).value(QStringLiteral("actions")).toObject().size(), 50);
    }

    void waitForList(int rows, int folders = -1)
    {
        ASSERT_TRUE(waitUntil([&] {
            const QJsonObject list = ask(QStringLiteral("list"));
            return list.value(QStringLiteral("rows")).toInt() == rows;
        }));
        Q_UNUSED(folders);
    }
};

TEST_F(CommandStates, EveryCommandTheTableEnablesIsEnabled)
{
    const QString empty = m_folders.root() + QStringLiteral("/Empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    DisplayFiles files;
    ASSERT_NO_FATAL_FAILURE(files.make(m_folders.root() + QStringLiteral("/Music"), 4));

    ASSERT_NO_FATAL_FAILURE(start({empty}));
    expectStates({"a folder open, no file listed", 0, 0, 1});

    // A second start hands its folder to the running program, which lists it beside the first.
    QProcess second;
    second.setProcessEnvironment(m_program.processEnvironment());
    second.start(QStringLiteral(PLINTOR_EXECUTABLE), {files.folder()});
    ASSERT_TRUE(second.waitForFinished(20000));
    ASSERT_NO_FATAL_FAILURE(waitForList(4));
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    expectStates({"one file selected", 1, 4, 2});
    clickCell(2, 0, "ctrl");
    ASSERT_TRUE(waitForSelection({0, 2}));
    expectStates({"several files selected", 2, 4, 2});
    // A click below the last row selects nothing (apart from a double click's time).
    apartFromLastClick();
    const QPoint below = cellPoint(3, 0) + QPoint(0, 3 * (cellPoint(3, 0).y() - cellPoint(2, 0).y()));
    ASSERT_TRUE(xdo(at(below) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitForSelection({}));
    expectStates({"files listed, none selected", 0, 4, 2});

    // Remove All empties the list and closes its folders.
    ASSERT_TRUE(ask(QStringLiteral("trigger 33003")).value(QStringLiteral("found")).toBool());
    ASSERT_NO_FATAL_FAILURE(waitForList(0));
    expectStates({"nothing listed, no folder open", 0, 0, 0});
}

// A key pressed as soon as the window appears must find its command ready: the commands that the
// window's parts bring with them are enabled before it is first shown, not a refresh later.
TEST_F(CommandStates, TheCommandsAreReadyWhenTheWindowFirstShows)
{
    const QString empty = m_folders.root() + QStringLiteral("/Empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_NO_FATAL_FAILURE(start({empty}));
    const QStringList seen = differences({"the window just shown", 0, 0, 0}, QStringLiteral("atshow"));
    EXPECT_TRUE(seen.isEmpty()) << qPrintable(seen.join(QLatin1Char('\n')));
    EXPECT_GT(ask(QStringLiteral("actions atshow")).value(QStringLiteral("actions")).toObject().size(), 50);
}

} // namespace
