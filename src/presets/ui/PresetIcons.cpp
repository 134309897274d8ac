/*
 * Draws the organizer's pictures at run time: eighteen node badges and eleven marker swatches,
 * each 18 by 20 pixels, built once into a shared icon array, plus the tool-bar strip. GetNodeImage
 * maps a node's type, field and flags to an image number, and NodeImageIcon turns that number into
 * an icon from the array, so NodeIcon is the two in turn. MarkerColor supplies the swatch colours.
 */
#include "PresetIcons.h"

#include "fields/Fields.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace Presets {

namespace {

constexpr int kCellWidth = 18;
constexpr int kCellHeight = 20;
// Badges take 0 to 17 and swatches for markers 0 to 10 take 18 to 28, 29 images in all.
constexpr int kImageCount = kMarkerImageBase + 11;

// Each picture: a small rounded badge of a colour with a letter, folders and roots a folder
// shape; the letters follow the menu names (R rename, P parse, U update...).
struct Badge {
    QColor colour;
    const char *letter; // null: a folder shape
};

const Badge kBadges[kMarkerImageBase] = {
    {QColor(0x5a, 0x6e, 0x8c), nullptr}, // 0 a root
    {QColor(0xe0, 0xb0, 0x40), nullptr}, // 1 a folder
    {QColor(0x3c, 0x78, 0xd8), "M"},     // 2 macro
    {QColor(0x8e, 0x44, 0xad), "?"},     // 3 If
    {QColor(0x2e, 0x8b, 0x57), "S"},     // 4 set attribute
    {QColor(0x2e, 0x8b, 0x57), "P"},     // 5 parse attribute
    {QColor(0x60, 0x60, 0x60), "U"},     // 6 utility
    {QColor(0xd3, 0x54, 0x00), "R"},     // 7 rename
    {QColor(0xd3, 0x54, 0x00), "P"},     // 8 parse file name
    {QColor(0x60, 0x60, 0x60), " "},     // 9 unused
    {QColor(0xc0, 0x39, 0x2b), "G"},     // 10 multi-favorite group
    {QColor(0xe0, 0xb0, 0x40), "F"},     // 11 folder bookmark
    {QColor(0x16, 0xa0, 0x85), "L"},     // 12 playlist bookmark
    {QColor(0x34, 0x49, 0x5e), ">"},     // 13 output
    {QColor(0x27, 0x80, 0xb0), "T"},     // 14 tool preset
    {QColor(0xc0, 0x39, 0x2b), "X"},     // 15 stop macro
    {QColor(0xb0, 0xb0, 0xb0), "-"},     // 16 commented out
    {QColor(0x7f, 0x8c, 0x8d), "F"},     // 17 form
};

QPixmap drawBadge(const Badge &badge)
{
    QPixmap pixmap(kCellWidth, kCellHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (!badge.letter) {
        QPainterPath folder;
        // Half-pixel coordinates put the one-pixel outline on pixel centres, so antialiasing keeps
        // it sharp instead of spreading it over two pixels.
        folder.moveTo(1.5, 5.5);
        folder.lineTo(7, 5.5);
        folder.lineTo(8.5, 7.5);
        folder.lineTo(16.5, 7.5);
        folder.lineTo(16.5, 16.5);
        folder.lineTo(1.5, 16.5);
        folder.closeSubpath();
        // The outline is the fill colour darkened (150: its value divided by 1.5).
        p.setPen(badge.colour.darker(150));
        p.setBrush(badge.colour);
        p.drawPath(folder);
        return pixmap;
    }
    p.setPen(badge.colour.darker(140));
    p.setBrush(badge.colour);
    p.drawRoundedRect(QRectF(2.5, 3.5, 13, 13), 3, 3);
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(2.5, 3.5, 13, 13), Qt::AlignCenter, QString::fromLatin1(badge.letter));
    return pixmap;
}

// A marker swatch: a grey square inset by 3 and 4, the marker's colour inset by 2 more.
QPixmap drawSwatch(int marker)
{
    QPixmap pixmap(kCellWidth, kCellHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Outer square 12 by 12 at (3, 4) in the 18 by 20 cell; the inner one is 8 by 8 at (5, 6).
    p.fillRect(QRect(3, 4, kCellWidth - 6, kCellHeight - 8), QColor(0xBB, 0xBB, 0xBB));
    p.fillRect(QRect(5, 6, kCellWidth - 10, kCellHeight - 12), MarkerColor(marker));
    return pixmap;
}

const std::array<QIcon, kImageCount> &images()
{
    // Built on the first call and kept for the program's life; later calls return the same array.
    static const std::array<QIcon, kImageCount> icons = [] {
        std::array<QIcon, kImageCount> made;
        for (int k = 0; k < kMarkerImageBase; ++k)
            made[size_t(k)] = QIcon(drawBadge(kBadges[k]));
        for (int m = 0; m <= 10; ++m)
            made[size_t(kMarkerImageBase + m)] = QIcon(drawSwatch(m));
        return made;
    }();
    return icons;
}

} // namespace

QColor MarkerColor(int marker)
{
    // 0x00BBGGRR values, markers 1 to 10.
    static const uint32_t kColours[10] = {0x004DA4, 0x0000F0, 0x00B4FF, 0x00FFFF, 0x17FB82,
                                          0x2FC600, 0xD9B31A, 0x8C3C29, 0xA73B82, 0xC39AF5};
    // Marker 0 (cleared) and any out-of-range value fall back to white.
    if (marker < 1 || marker > 10)
        return Qt::white;
    const uint32_t c = kColours[marker - 1];
    // The low byte is red, then green, then blue: a value 0x112233 gives red 0x33, green 0x22,
    // blue 0x11.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

int GetNodeImage(const PPtr &node)
{
    if (!node)
        return 0;
    const Preset::Fields f = node->snapshot();
    // The commented-out picture wins over the type, so such a node does not show its kind.
    if (f.flags & FlagCommentedOut)
        return 16;
    switch (f.type) {
    case TypeSetAttribute:
        // A set or parse step on the file name shows as a rename or a file-name parse.
        return f.field == FieldFileName ? 7 : 4;
    case TypeParseAttribute:
        return f.field == FieldFileName ? 8 : 5;
    case TypeUtility:
        return (f.flags & UtilityStopMacro) ? 15 : 6;
    case TypeFolderBookmark:
        return 11;
    case TypePlaylistBookmark:
        return 12;
    case TypeMarker:
        // The low four bits of the flags pick the swatch, capped at 10: flags ending in 0xD (13)
        // give swatch 10, image 28.
        return kMarkerImageBase + int(std::min<uint32_t>(f.flags & 0xF, 10));
    case TypeOutput:
        return 13;
    case TypeForm:
        return 17;
    case TypeGenerator:
    case TypeFindReplace:
    case TypeRipper:
    case TypeConverter:
        return 14;
    case TypeMacro:
        return 2;
    case TypeIf:
        return 3;
    case TypeFavoriteGroup:
        return 10;
    case TypeFolder:
        return 1;
    // Any type not listed, like the null node above, gets image 0, the root picture.
    default:
        return 0;
    }
}

QIcon NodeImageIcon(int image)
{
    // Numbers outside 0 to 28 give an empty icon.
    return image >= 0 && image < kImageCount ? images()[size_t(image)] : QIcon();
}

QIcon NodeIcon(const PPtr &node)
{
    return NodeImageIcon(GetNodeImage(node));
}

QImage ToolBarStrip()
{
    constexpr int kCell = 25;
    static const char *const kGlyphs[6] = {"+", "\xC3\x97", "\xE2\x96\xB6", "\xE2\x9C\x8E", "\xE2\x98\x85",
                                           "Ab"};
    // Six 25-pixel cells side by side, 150 by 25 in all, in the order the header gives for the
    // buttons.
    QImage strip(kCell * 6, kCell, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    for (int k = 0; k < 6; ++k) {
        // Inset 2.5 on each side, each button is a 20 by 20 rounded box centred in its cell.
        const QRectF cell(k * kCell + 2.5, 2.5, kCell - 5, kCell - 5);
        p.setPen(QColor(0x70, 0x70, 0x70));
        p.setBrush(QColor(0xf4, 0xf4, 0xf4));
        p.drawRoundedRect(cell, 3, 3);
        p.setPen(QColor(0x30, 0x30, 0x30));
        p.drawText(cell, Qt::AlignCenter, QString::fromUtf8(kGlyphs[k]));
    }
    return strip;
}

} // namespace Presets
