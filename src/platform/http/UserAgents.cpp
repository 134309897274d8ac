/*
 * Supplies browser identification strings in two ways: a default agent that is set once and read
 * under a mutex, and a lazily built table of 1,000 generated agents. ReadIEUserAgent must fill the
 * store before defaultAgent returns anything but empty. agentTableRow reads the table by index,
 * and nextTableAgent moves a shared atomic cursor forward and reads the row it claimed.
 */
#include "platform/http/UserAgents.h"

#include <QStringList>

#include <array>
#include <atomic>
#include <mutex>

namespace platform::http {
namespace {

// The cursor is shared by every caller in the process and stays in 0..999, because each update
// wraps it modulo the table size.
std::atomic<int> &tableIndex()
{
    static std::atomic<int> index{0};
    return index;
}

// Ten platforms times a hundred browser builds make the thousand rows. The table's form writes
// a blank on each side of every slash, which the scripts that pick rows expect.
const std::array<QString, kAgentTableSize> &agentTable()
{
    // The table is built on first use, and the function-local static makes that run once even if
    // threads race. Row = platform*100 + build, so row 105 is the second platform's build 5.
    static const std::array<QString, kAgentTableSize> table = [] {
        const char *const platforms[10] = {
            "Windows NT 10.0; Win64; x64",       "Windows NT 6.1; Win64; x64",
            "Macintosh; Intel Mac OS X 10_15_7", "X11; Linux x86_64",
            "X11; Ubuntu; Linux x86_64",         "Linux; Android 13; Pixel 7",
            "Linux; Android 12; SM-G991B",       "iPhone; CPU iPhone OS 16_5 like Mac OS X",
            "iPad; CPU OS 15_7 like Mac OS X",   "X11; Fedora; Linux x86_64",
        };
        std::array<QString, kAgentTableSize> rows;
        int row = 0;
        for (const char *platform : platforms) {
            for (int build = 0; build < 100; ++build) {
                // Each group of four builds shares one major version, and build % 4 picks the
                // browser: 0 Chrome, 1 Firefox, 2 Safari, 3 Edge. For example, build 5 gives major
                // 91 and Firefox.
                const int major = 90 + build / 4;
                QString tail;
                switch (build % 4) {
                case 0:
                    tail = QStringLiteral(
                               "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/%1.0.%2.0 Safari/537.36")
                               .arg(major)
                               .arg(4400 + build);
                    break;
                case 1:
                    tail = QStringLiteral("Gecko/20100101 Firefox/%1.0").arg(major);
                    break;
                case 2:
                    // For build 42 this reads Version/15.10, since the major steps every 40 builds
                    // and the minor every 4.
                    tail = QStringLiteral(
                               "AppleWebKit/605.1.15 (KHTML, like Gecko) Version/%1.%2 Safari/605.1.15")
                               .arg(14 + build / 40)
                               .arg(build / 4);
                    break;
                default:
                    tail = QStringLiteral("AppleWebKit/537.36 (KHTML, like Gecko) Chrome/%1.0.%2.0 "
                                          "Safari/537.36 Edg/%1.0.%3.0")
                               .arg(major)
                               .arg(4400 + build)
                               .arg(1200 + build);
                    break;
                }
                // The multi-argument arg fills %1..%3 in one pass, so only Firefox rows get the rv
                // part, such as "; rv:91.0".
                QString text =
                    QStringLiteral("Mozilla/5.0 (%1%2) %3")
                        .arg(QLatin1String(platform),
                             build % 4 == 1 ? QStringLiteral("; rv:%1.0").arg(major) : QString(), tail);
                rows[size_t(row++)] = text.replace(u'/', QStringLiteral(" / "));
            }
        }
        return rows;
    }();
    return table;
}

} // namespace

DefaultAgentStore &defaultAgentStore()
{
    static DefaultAgentStore store;
    return store;
}

void ReadIEUserAgent(const QString &overrideText)
{
    DefaultAgentStore &store = defaultAgentStore();
    std::lock_guard guard(store.lock);
    // Once the text is set, later calls change nothing, and this includes text written into the
    // store directly.
    if (!store.text.isEmpty())
        return;
    store.text =
        overrideText.isEmpty()
            ? QStringLiteral("Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0")
            : overrideText;
}

QString defaultAgent()
{
    DefaultAgentStore &store = defaultAgentStore();
    std::lock_guard guard(store.lock);
    return store.text;
}

QString agentTableRow(int index)
{
    // An out-of-range index returns an empty string and never touches the table.
    if (index < 0 || index >= kAgentTableSize)
        return {};
    return agentTable()[size_t(index)];
}

QString nextTableAgent()
{
    int index = tableIndex().load();
    // On failure, compare_exchange_weak reloads `index`, so the loop retries from the current
    // value. Each call claims a distinct row until the cursor wraps around.
    while (!tableIndex().compare_exchange_weak(index, (index + 1) % kAgentTableSize)) {
    }
    return agentTableRow(index);
}

} // namespace platform::http
