/*
 * Formats the status panes' texts from counts, and decides when the message pane must change its
 * text.
 */
#include "StatusTexts.h"

namespace StatusTexts {

QString fileCount(int files)
{
    QString text = files == 0 ? QStringLiteral("No") : QString::number(files);
    text += QLatin1String(" file");
    if (files != 1)
        text += QLatin1Char('s');
    return text;
}

QString busy(int files)
{
    if (files == 0)
        return QString();
    return QString::number(files) + (files == 1 ? QLatin1String(" file") : QLatin1String(" files")) +
           QLatin1String(" in progress");
}

int autoUpdateStringId(bool on)
{
    return on ? kAutoUpdateOn : kAutoUpdateOff;
}

} // namespace StatusTexts

bool StatusMessage::set(unsigned id, bool sticky)
{
    // A sticky request or a clear (id 0) sets stickiness; a plain request is refused while a
    // sticky text stands. For example, set(7, false) after set(5, true) returns false and 5 stays.
    if (sticky || id == 0)
        m_sticky = sticky;
    else if (m_sticky)
        return false;
    if (id == m_current)
        return false;
    m_current = id;
    return true;
}
