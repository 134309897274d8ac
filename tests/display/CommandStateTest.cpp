// The main window's commands in the states a user meets them, against the enabling table the
// program follows: no command the table enables in a state may be disabled there.
#include "DisplayRun.h"
#include "DisplayFiles.h"

#include <functional>

namespace {

struct ListState {
    const char *name;
    int selected = 0; // files in the editor's selection, which follows the list's
    int rows = 0;
    int folders = 0;
};

struct Rule {
    std::vector<uint32_t> ids;
    std::function<bool(const ListState &)> enabled;
};

std::vector<uint32_t> range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> ids;
    for (uint32_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// The enabling table, by command id; every id it does not name is enabled. The player is stopped
// and the queue idle in these states.
const std::vector<Rule> &rules()
{
    static const std::vector<Rule> table = [] {
        std::vector<Rule> t;
        std::vector<uint32_t> selection{32800, 32805, 32806, 32808, 32841, 32861, 32862, 32863, 32874, 32877,
                                        32931, 32934, 32942, 32996, 32997, 33002, 33045, 33050};
        for (uint32_t id : range(32833, 32837))
            selection.push_back(id);
        t.push_back({selection, [](const ListState &s) { return s.selected > 0; }});
        t.push_back({{32810, 32817}, [](const ListState &s) { return s.selected == 1; }});
        t.push_back({{32820, 32821, 32876, 32878, 32882, 32961, 32962, 33003, 33022},
                     [](const ListState &s) { return s.rows > 0; }});
        t.push_back({{32845}, [](const ListState &s) { return s.selected > 0; }}); // rows selected in the list
        t.push_back({{32854}, [](const ListState &s) { return s.folders > 0; }});
        t.push_back({{33041}, [](const ListState &) { return false; }}); // the queue holds nothing
        std::vector<uint32_t> player{32971, 32972, 32973, 32974, 32975, 32976, 32995};
        for (uint32_t id : range(33032, 33036))
            player.push_back(id);
        t.push_back({player, [](const ListState &) { return false; }}); // stopped
        return t;
    }();
    return table;
}

bool expectedEnabled(uint32_t id, const ListState &state)
{
    for (const Rule &rule : rules())
        if (std::find(rule.ids.begin(), rule.ids.end(), id) != rule.ids.end())
            return rule.enabled(state);
    return true;
}

// Commands whose feature this machine does not have: the maker's site is not set by default
// (README), so its pages cannot open.
const std::vector<uint32_t> kWithoutFeature{32858, 33029, 33030};

class CommandStates : public DisplayRun {
protected:
    // The commands (ids below the preset range) whose enabled state differs from the table's.
    // `when`: "" for now, "atshow" for the moment the main window was first shown.
    QStringList differences(const ListState &state, const QString &when = QString())
    {
        QStringList out;
        const QJsonObject actions =
            ask(QStringLiteral("actions ") + when).value(QStringLiteral("actions")).toObject();
        for (auto it = actions.begin(); it != actions.end(); ++it) {
            const uint32_t id = it.key().toUInt();
            if (id >= 34000 || (id >= 32916 && id <= 32925) || id == 33009 || (id >= 33016 && id <= 33019))
                continue; // preset items and the placeholders of the menus filled on opening
            if (std::find(kWithoutFeature.begin(), kWithoutFeature.end(), id) != kWithoutFeature.end())
                continue;
            const QJsonObject action = it.value().toObject();
            const bool enabled = action.value(QStringLiteral("enabled")).toBool();
            if (enabled != expectedEnabled(id, state))
                out << QStringLiteral("%1 \"%2\" is %3").arg(it.key(), action.value(QStringLiteral("text")).toString(),
                                                            enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
        }
        return out;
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
    ASSERT_TRUE(m_display.xdo(at(below) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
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
