#include "transcoding/ConversionLog.h"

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
    if (bar < 0 || bar > 1)
        return;
    std::lock_guard lock(m_mutex);
    m_done[bar] = done;
    m_total[bar] = total;
}

void ConversionLog::Restart()
{
    std::lock_guard lock(m_mutex);
    m_done[0] = m_done[1] = m_total[0] = m_total[1] = 0;
    m_finished.clear();
    m_cancel = false;
}

void ConversionLog::Finish(const QString &status, const QString &)
{
    std::lock_guard lock(m_mutex);
    m_finished = status;
    m_status = status;
}

QString ConversionLog::text() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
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
    m_shown = m_text.size();
    return fresh;
}

} // namespace Transcoding
