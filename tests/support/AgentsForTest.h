#pragma once

#include "platform/http/UserAgents.h"

#include <QHash>
#include <QString>

#include <mutex>

namespace platform::http {

// Puts `agent` in the place of the default agent for a test; an empty one lets ReadIEUserAgent
// fill it again.
inline void setDefaultAgentForTest(const QString &agent)
{
    DefaultAgentStore &store = defaultAgentStore();
    std::lock_guard guard(store.lock);
    store.text = agent;
}

// Walks the agent table's round robin on until the row it hands out next is `row`. The rows are
// all different, so the one it hands out says where it stands.
inline void walkAgentTableTo(int row)
{
    QHash<QString, int> rowOf;
    for (int i = 0; i < kAgentTableSize; ++i)
        rowOf.insert(agentTableRow(i), i);
    for (int next = (rowOf.value(nextTableAgent()) + 1) % kAgentTableSize; next != row;
         next = (next + 1) % kAgentTableSize)
        nextTableAgent();
}

} // namespace platform::http
