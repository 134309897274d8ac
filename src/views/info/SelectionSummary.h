#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class CMediaFile;

// The Info page's text for the editor's selection: a summary of several files (count, total
// size, total length), the information text of one, or what to do when nothing is selected.
// Sizes sum in 64 bits, so a selection past 4 GiB still adds up. No widgets; UI thread.
namespace SelectionSummary {

struct Facts {
    uint64_t size = 0;   // bytes
    int64_t seconds = 0; // 0 when the length is unknown
};

QString sizeText(uint64_t bytes);
// "mm:ss" with the minutes not wrapped into hours, " +" when some length is unknown.
QString durationText(int64_t seconds, bool someUnknown);
QString severalText(const std::vector<Facts> &files);
QString emptyText(bool listHasItems);
// The page's text for the selection in selection order.
QString text(const std::vector<CMediaFile *> &selection, bool listHasItems);

} // namespace SelectionSummary
