/*
 * Works out the text and background colours of a list cell from its marker, flags, holders,
 * preview state and selection, and a two-tone frame from a background.
 */
#include "CellStyle.h"

#include "media/MediaFile.h"

#include <algorithm>

namespace CellStyle {

namespace {

// Markers 1 to 10 index this table at marker - 1. No entry is black, so 0 can mean "no marker".
constexpr ColorRef kMarkerTable[10] = {
    Misc::Rgb(164, 77, 0),   Misc::Rgb(240, 0, 0),     Misc::Rgb(255, 180, 0),  Misc::Rgb(255, 255, 0),
    Misc::Rgb(130, 251, 23), Misc::Rgb(0, 198, 47),    Misc::Rgb(26, 179, 217), Misc::Rgb(41, 60, 140),
    Misc::Rgb(130, 59, 167), Misc::Rgb(245, 154, 195),
};

ColorRef blend(ColorRef colour, double percent)
{
    return Misc::BlendColors(colour, kListBackground, percent);
}

// Subtracting the packed value would borrow across channels; each channel stops at 0.
ColorRef darker(ColorRef colour, int amount)
{
    ColorRef result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // For example, a channel of 0x20 less 0x2F stops at 0 instead of borrowing from the next
        // channel.
        const int channel = std::max(0, int((colour >> shift) & 0xFF) - amount);
        result |= ColorRef(channel) << shift;
    }
    return result;
}

} // namespace

ColorRef markerColor(int marker)
{
    if (marker >= 1 && marker <= 10)
        return kMarkerTable[marker - 1];
    if (marker >= 11 && marker <= 15)
        return kWhite;
    // Markers outside 1 to 15 give 0, which cellColors reads as no marker colour.
    return 0;
}

Colors cellColors(const Input &in)
{
    const ColorRef marker = markerColor(in.marker);
    Colors out;
    out.text = in.previewed ? kPreviewText : in.fieldColor;
    // Only the first matching case sets the background, in this order: converting, then held by
    // the player, then pinned, then marked.
    if (in.flags & CMediaFile::FlagConverting) {
        out.text = Misc::Rgb(192, 192, 192);
        out.background = blend(Misc::Rgb(160, 160, 160), 10);
    } else if (in.holders & CMediaFile::HolderPlayer) {
        out.background = blend(Misc::Rgb(0, 50, 255), 19);
    } else if (in.flags & CMediaFile::FlagPinned) {
        // A pinned cell takes its marker's colour, or grey when it has no marker.
        out.background = blend(marker != 0 ? marker : Misc::Rgb(160, 160, 160), 17);
    } else if (marker != 0) {
        out.background = blend(marker, 12);
    }
    // Selection darkens whichever colours the cases above chose, towards black.
    if (in.selected) {
        out.background = Misc::BlendColors(out.background, 0, 75);
        out.text = Misc::BlendColors(out.text, 0, 60);
    }
    return out;
}

Frame markerFrame(ColorRef background)
{
    // Each channel of the first colour is darker by 0x2F and of the second by 0x0A. For example,
    // 0xFF becomes 0xD0 and 0xF5, and a channel of 0 stays 0.
    return {darker(background, 0x2F), darker(background, 0x0A)};
}

} // namespace CellStyle
