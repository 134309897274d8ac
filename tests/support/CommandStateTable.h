#pragma once

// The enabling table of the main window's commands, written from what each command needs, for
// the tests that check the real window's actions against it in the states a user meets.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace CommandStateTable {

struct ListState {
    const char *name;
    int selected = 0; // files in the editor's selection, which follows the list's
    int rows = 0;
    int folders = 0; // folders (and CD drives) open in the list
};

struct Rule {
    std::vector<uint32_t> ids;
    std::function<bool(const ListState &)> enabled;
};

inline std::vector<uint32_t> range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> ids;
    for (uint32_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// By command id; every id it does not name is enabled. The player is stopped and the action
// queue idle in these states (a conversion is not work of the action queue).
inline const std::vector<Rule> &rules()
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

inline bool expectedEnabled(uint32_t id, const ListState &state)
{
    for (const Rule &rule : rules())
        if (std::find(rule.ids.begin(), rule.ids.end(), id) != rule.ids.end())
            return rule.enabled(state);
    return true;
}

// Commands whose feature this machine does not have: the maker's site is not set by default
// (README), so its pages cannot open.
inline const std::vector<uint32_t> kWithoutFeature{32858, 33029, 33030};

// Preset items and the placeholders of the menus filled on opening carry no rule of their own.
inline bool isPlaceholder(uint32_t id)
{
    return id >= 34000 || (id >= 32916 && id <= 32925) || id == 33009 || (id >= 33016 && id <= 33019);
}

struct Seen {
    bool enabled = false;
    QString text;
};

// The commands whose enabled state differs from the table's, one line each.
inline QStringList differences(const std::map<uint32_t, Seen> &actions, const ListState &state)
{
    QStringList out;
    for (const auto &[id, action] : actions) {
        if (isPlaceholder(id) ||
            std::find(kWithoutFeature.begin(), kWithoutFeature.end(), id) != kWithoutFeature.end())
            continue;
        if (action.enabled != expectedEnabled(id, state))
            out << QStringLiteral("%1 \"%2\" is %3")
                       .arg(id)
                       .arg(action.text, action.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    }
    return out;
}

} // namespace CommandStateTable
