#pragma once

#include "fields/TextUtils.h"

#include <cstdint>

// The colours of the file list's cells, computed from a file's state without any widget. Colours
// are 0x00BBGGRR, as the media files hand them out.
namespace CellStyle {

using Misc::ColorRef;

constexpr ColorRef kListBackground = Misc::Rgb(242, 246, 245);
constexpr ColorRef kGridInk = Misc::Rgb(12, 45, 133);
constexpr ColorRef kPreviewText = Misc::Rgb(240, 64, 64);
constexpr ColorRef kWhite = Misc::Rgb(255, 255, 255);

// The colour of a marker number: 0 for none (0 or above 15), the table colour for 1 to 10, white
// for 11 to 15.
ColorRef markerColor(int marker);

struct Input {
    uint32_t flags = 0;      // the file's flag word
    uint8_t holders = 0;     // the file's holder bits
    uint8_t marker = 0;      // the file's marker number
    ColorRef fieldColor = 0; // the value's colour (CMediaFile::GetFieldColor)
    bool previewed = false;  // the change preview shows a would-be text in the cell
    bool selected = false;   // the row is selected
};

struct Colors {
    ColorRef text = 0;
    ColorRef background = kListBackground;
};

// Text and background of one cell: converting, played, pinned and marked files get tinted
// backgrounds (first rule that applies), and selected rows are drawn darker.
Colors cellColors(const Input &in);

// The 3-D frame around a marker swatch: the top-left and bottom-right colours, darker than the
// cell background channel by channel (never below 0).
struct Frame {
    ColorRef topLeft = 0;
    ColorRef bottomRight = 0;
};
Frame markerFrame(ColorRef background);

} // namespace CellStyle
