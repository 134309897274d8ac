#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// The commands that can stand on the main toolbar, its default set, and the text form of the
// bar layout (setting 2006), without widgets. Stored toolbars (setting 2004) name buttons by
// command id, 0 for a separator.
namespace ToolbarButtons {

struct Button {
    uint32_t id;
    int image; // index into the toolbar's image strip
    const char *label;
    uint8_t style;
};
constexpr uint8_t kDropDown = 8;

// All 75 rows in the customisation dialog's order. One id may have two rows; lookups by id find
// the first, so the second is reached only by position.
std::span<const Button> table();
std::span<const uint32_t> defaults();
// The first row of the id; null for 0 and for ids the table does not hold.
const Button *find(uint32_t id);

// The buttons a stored list stands for: the list itself, or the defaults when it is empty.
QList<uint32_t> idsToShow(const QList<uint32_t> &stored);

// The rows the customisation dialog offers for a toolbar showing `current`: the table's rows,
// in order, whose id is not on it yet.
QList<int> availableRows(const QList<uint32_t> &current);

// Bands of the bar layout, as the band style bits of the rebar name them.
enum BandStyle : uint32_t {
    BandBreak = 0x0001,
    BandHidden = 0x0008,
    BandVariableHeight = 0x0040,
    BandGripperAlways = 0x0080,
    BandUseChevron = 0x0200,
};
constexpr uint16_t kToolbarBand = 150;
constexpr uint16_t kPlayerBand = 196;

struct Band {
    uint16_t id = 0;
    int width = 0;
    uint32_t style = 0;
    bool operator==(const Band &) const = default;
};
// One "wID=%04X,cx=%d,fStyle=%08X" line per band, each ended by a line feed.
QString formatBands(const QList<Band> &bands);
// The bands of a layout text by line: a line that does not hold the three values is empty
// (it keeps its place, since a band goes to the position of its line).
QList<std::optional<Band>> parseBands(const QString &text);

} // namespace ToolbarButtons
