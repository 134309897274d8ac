/*
 * Holds the converter window's log text, status line and two progress bars behind one mutex, so
 * that worker threads can write while the window's timer reads. The log text only grows, and
 * takeNewText remembers an offset so that it hands out each piece once. Restart empties the bars
 * and the statuses, and Finish fills both bars.
 */
#include "transcoding/ConversionLog.h"

#include <algorithm>
#include <cstdint>

namespace Transcoding {

void ConversionLog::Log(const QString &text)
{
    std::lock_guard lock(m_mutex);
    m_text += text;
}

void ConversionLog::SetStatusText(const QString &text)
{
    std::lock_guard lock(m_mutex);
    m_status = text;
}

void ConversionLog::SetProgress(int bar, int done, int total)
{
    // Only bars 0 and 1 exist, and any other index is ignored.
    if (bar < 0 || bar > 1)
        return;
    // No total has no share to show; counts out of range stay inside the bar.
    const int value = total <= 0 ? 0 : int(int64_t(std::clamp(done, 0, total)) * kFull / total);
    std::lock_guard lock(m_mutex);
    // For example, done 3 of total 4 stores 3*255/4 = 191, and done 9 of 4 is clamped to 255.
    m_progress[bar] = value;
}

int ConversionLog::progress(int bar) const
{
    if (bar < 0 || bar > 1)
        return 0;
    std::lock_guard lock(m_mutex);
    return m_progress[bar];
}

void ConversionLog::Restart()
{
    std::lock_guard lock(m_mutex);
    m_progress[0] = m_progress[1] = 0;
    // The last run's "Completed" must not stand over the new one's work.
    m_status.clear();
    m_finished.clear();
}

void ConversionLog::Finish(const QString &status, const QString &)
{
    std::lock_guard lock(m_mutex);
    // Unlike m_status, which a later SetStatusText can overwrite, this value stays until Restart.
    m_finished = status;
    m_status = status;
    m_progress[0] = m_progress[1] = kFull;
}

QString ConversionLog::statusText() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

QString ConversionLog::finishedStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

QString ConversionLog::takeNewText()
{
    std::lock_guard lock(m_mutex);
    const QString fresh = m_text.mid(m_shown);
    // The offset stays valid because nothing shortens m_text, and Restart keeps it.
    m_shown = m_text.size();
    return fresh;
}

} // namespace Transcoding
