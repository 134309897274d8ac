#include "UnkeptNotices.h"

#include "media/UnkeptValues.h"

#include <utility>

bool UnkeptNotices::add(const QString &sentence)
{
    std::lock_guard lock(m_mutex);
    m_pending << sentence;
    return !std::exchange(m_scheduled, true);
}

UnkeptNotices::Line UnkeptNotices::take(qint64 nowMs)
{
    QStringList arrived;
    {
        std::lock_guard lock(m_mutex);
        arrived.swap(m_pending);
        m_scheduled = false;
    }
    if (!arrived.isEmpty()) {
        if (m_batch.isEmpty() || nowMs - m_lastMs > kBatchGapMs)
            m_batch.clear();
        m_batch << arrived;
        m_lastMs = nowMs;
    }
    Line line;
    line.text = UnkeptValues::summary(m_batch);
    line.tip = m_batch.mid(0, kTipLines).join(QLatin1Char('\n'));
    if (m_batch.size() > kTipLines)
        line.tip += QStringLiteral("\n... and %1 more").arg(m_batch.size() - kTipLines);
    return line;
}
