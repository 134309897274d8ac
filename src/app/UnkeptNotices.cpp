/*
 * Gathers refusal sentences from any thread under a mutex and, on the UI thread, folds them into
 * batches that become one status line with a tip. add() queues a notice and says whether a take()
 * must be scheduled; take() drains the queue, starts a new batch after a quiet gap, then
 * summarises the batch.
 */
#include "UnkeptNotices.h"

#include "media/UnkeptValues.h"

#include <utility>

bool UnkeptNotices::add(const QString &sentence, Kind kind)
{
    std::lock_guard lock(m_mutex);
    m_pending.append({sentence, kind});
    // exchange returns the old flag, so only the first add since the last take returns true.
    return !std::exchange(m_scheduled, true);
}

UnkeptNotices::Line UnkeptNotices::take(qint64 nowMs)
{
    QList<Notice> arrived;
    {
        std::lock_guard lock(m_mutex);
        arrived.swap(m_pending);
        m_scheduled = false;
    }
    if (!arrived.isEmpty()) {
        // Example: batch last grew at 1000 ms and notices arrive at 4500 ms; 3500 exceeds 3000, so
        // a new batch starts.
        if (m_batch.isEmpty() || nowMs - m_lastMs > kBatchGapMs)
            m_batch.clear();
        m_batch << arrived;
        m_lastMs = nowMs;
    }
    Line line;
    if (m_batch.isEmpty())
        return line;
    qsizetype moreFiles = 0;
    QStringList tip;
    for (qsizetype i = 0; i < m_batch.size(); ++i) {
        // The first notice is the line's subject, so it is never counted among the other files.
        if (i > 0 && m_batch[i].kind == Kind::FileNotPutBack)
            ++moreFiles;
        if (i < kTipLines)
            tip << m_batch[i].sentence;
    }
    line.text = UnkeptValues::summary(m_batch.first().sentence, m_batch.size() - 1 - moreFiles, moreFiles);
    line.tip = tip.join(QLatin1Char('\n'));
    if (m_batch.size() > kTipLines)
        line.tip += QStringLiteral("\n... and %1 more").arg(m_batch.size() - kTipLines);
    return line;
}
