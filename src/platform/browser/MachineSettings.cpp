/*
 * Keeps the agent choices and the reach rule that outlive an engine. setAgents turns a GetAgent
 * answer into a default agent and an ordered pattern list, which agentForUrl then reads. reach()
 * allows local targets when the setting says so or when the first page was local.
 */
#include "platform/browser/MachineSettings.h"

#include <QStringList>

#include <algorithm>

using platform::http::Reach;

namespace platform::browser {

QString MachineSettings::agentForUrl(const QString &url) const
{
    // Patterns are tried in the order they were first added, and the first one contained in the
    // address wins, even when a later pattern is longer.
    for (const auto &[pattern, agentText] : agentsByUrl)
        if (url.contains(pattern))
            return agentText;
    // The default "*" answers a null string, and ScriptNetwork::download then uses its own default
    // agent.
    return agent == u"*" ? QString() : agent;
}

Reach MachineSettings::reach() const
{
    return localAllowed || firstPageLocal ? Reach::LocalToo : Reach::PublicOnly;
}

void MachineSettings::setAgents(const QString &text)
{
    if (!text.contains(u'\n')) {
        agent = text;
        return;
    }
    QStringList lines = text.split(u'\n');
    // Without this, a trailing line feed would leave an empty last line that would set the default
    // agent to "".
    if (text.endsWith(u'\n'))
        lines.removeLast();
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(u':');
        // An empty line or one without a colon sets the default agent; of several such lines, the
        // last one counts.
        if (line.isEmpty() || colon < 0) {
            agent = line;
            continue;
        }
        const QString pattern = line.left(colon);
        const QString agentText = line.mid(colon + 1);
        auto it = std::find_if(agentsByUrl.begin(), agentsByUrl.end(),
                               [&](const QPair<QString, QString> &entry) { return entry.first == pattern; });
        if (it != agentsByUrl.end())
            it->second = agentText;
        else
            agentsByUrl.append({pattern, agentText});
    }
}

} // namespace platform::browser
