#include "ReadWarnings.h"

#include "media/MediaServices.h"

#include <algorithm>

bool ReadWarnings::gathers(unsigned stringId)
{
    // A tag that cannot be read, one found damaged, an ID3v2 tag found damaged, a file left
    // half-saved that can be finished only where it was saved; a new name that was numbered, one
    // that was cut to fit.
    return stringId == 171 || stringId == 223 || stringId == 224 || stringId == 230 || stringId == 146 ||
           stringId == unsigned(MediaServices::kNameCutMessage);
}

QString ReadWarnings::add(unsigned stringId, const QString &message, const QString &detail, bool stillShown)
{
    if (!stillShown)
        m_groups.clear();
    auto group =
        std::find_if(m_groups.begin(), m_groups.end(), [&](const Group &g) { return g.id == stringId; });
    if (group == m_groups.end())
        group = m_groups.insert(m_groups.end(), Group{stringId, message, {}});
    else if (group->details.contains(detail))
        return {};
    group->details << detail;

    QStringList lines;
    int listed = 0;
    int more = 0;
    for (const Group &g : m_groups) {
        if (listed >= kLinesShown) {
            more += int(g.details.size());
            continue;
        }
        lines << g.message;
        for (const QString &line : g.details) {
            if (listed < kLinesShown) {
                lines << line;
                ++listed;
            } else {
                ++more;
            }
        }
    }
    if (more > 0)
        lines << QStringLiteral("(and %1 more: see the log)").arg(more);
    return lines.join(QLatin1Char('\n'));
}
