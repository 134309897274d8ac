/*
 * Builds the Info page's text for the selection. No selection gives a notice or, for an empty
 * list, instructions; one file gives its own tooltip text; several files are reduced to size and
 * length facts, summed by severalText and formatted by sizeText and durationText.
 */
#include "SelectionSummary.h"

#include "media/MediaFile.h"

namespace SelectionSummary {

QString sizeText(uint64_t bytes)
{
    const uint64_t kilo = bytes / 1024;
    const uint64_t high = kilo / 1000, low = kilo % 1000;
    // Whole thousands of KiB are "high", the rest "low". For example, 15,000,000 bytes gives 14648
    // KiB, so high is 14 and low is 648, which shows as "14.6 Mb"; 2,000,000 bytes gives "1,953
    // Kb".
    if (high > 10)
        return QStringLiteral("%1.%2 Mb").arg(high).arg(low / 100);
    if (high >= 1)
        return QStringLiteral("%1,%2 Kb").arg(high).arg(low, 3, 10, QLatin1Char('0'));
    // Under 1024 bytes, low is 0, so the raw byte count is shown.
    if (low > 0)
        return QStringLiteral("%1 Kb").arg(low);
    return QStringLiteral("%1 B").arg(bytes);
}

QString durationText(int64_t seconds, bool someUnknown)
{
    QString text = QStringLiteral("%1:%2")
                       .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (someUnknown)
        text += QStringLiteral(" +");
    return text;
}

QString severalText(const std::vector<Facts> &files)
{
    uint64_t size = 0;
    int64_t seconds = 0;
    bool unknown = false;
    for (const Facts &f : files) {
        size += f.size;
        // A length of zero or less counts as unknown and adds the " +" mark.
        if (f.seconds > 0)
            seconds += f.seconds;
        else
            unknown = true;
    }
    return QStringLiteral("%1 files selected\n").arg(files.size()) + QStringLiteral("Total Size: ") +
           sizeText(size) + QStringLiteral("\nTotal Duration: ") + durationText(seconds, unknown) +
           QStringLiteral("\n");
}

QString emptyText(bool listHasItems)
{
    if (listHasItems)
        return QStringLiteral("No editable files selected");
    return QStringLiteral(
        "Playlist is empty.\r\n\r\nYou can open files for editing by doing one of the following:\r\n"
        "- Check one or more folders from the folders tree. Hold Ctrl and check to include sub-folders.\r\n"
        "- Drag and drop one or more files from an external application into the playlist.\r\n"
        "- Select an option from the Playlist Menu.\r\n");
}

QString text(const std::vector<CMediaFile *> &selection, bool listHasItems)
{
    if (selection.empty())
        return emptyText(listHasItems);
    if (selection.size() == 1)
        return selection.front()->GetTooltipText();
    std::vector<Facts> facts;
    facts.reserve(selection.size());
    // Sizes and lengths are read through load() on each file's stored values.
    for (const CMediaFile *file : selection)
        facts.push_back({file->m_Size.load(), file->m_Length.load()});
    return severalText(facts);
}

} // namespace SelectionSummary
