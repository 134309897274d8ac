#include "ToolbarButtons.h"

#include <QRegularExpression>
#include <QStringList>

namespace ToolbarButtons {

namespace {

constexpr Button kTable[] = {
    {32820, 1, "All", 0},
    {32821, 2, "Invert", 0},
    {32845, 3, "Hide", 0},
    {32837, 4, "Case", kDropDown},
    {32800, 5, "Update", 0},
    {32861, 6, "Rename", kDropDown},
    {33050, 6, "Undo Rename", 0},
    {32878, 7, "From Web", 0},
    {32805, 8, "Copy To", kDropDown},
    {32806, 9, "Move To", kDropDown},
    {32817, 10, "Go To", 0},
    {32808, 11, "Delete", 0},
    {32810, 0, "Properties", 0},
    {32872, 14, "Rip CD", kDropDown},
    {32862, 13, "Picture", 0},
    {32863, 12, "Lyrics", 0},
    {32914, 0, "Show Editor", 0},
    {32911, 0, "Show Tree", 0},
    {32969, 0, "Toolbar", 0},
    {32807, 19, "Organize Rename Presets", 0},
    {32819, 23, "Organize Parse Presets", 0},
    {32966, 21, "Organize Tag Presets", 0},
    {32965, 15, "Macros", kDropDown},
    {32965, 22, "Organize Macros", 0},
    {33020, 0, "Presets", 0},
    {32913, 0, "Customize Columns ", 0},
    {32912, 0, "Customize Toolbar", 0},
    {32844, 17, "Options", 0},
    {33003, 3, "Remove All", 0},
    {32960, 42, "Add Files", 0},
    {32962, 25, "Playlists", kDropDown},
    {32961, 47, "Save Playlist", 0},
    {33022, 47, "Bookmark Playlist", 0},
    {32964, 48, "Import Playlist", 0},
    {32997, 26, "Pin", 0},
    {32934, 24, "Parse Fn", kDropDown},
    {32931, 6, "Advanced Rename", 0},
    {32942, 27, "Strip Tag", 0},
    {33045, 51, "Clone Tag", 0},
    {32998, 28, "Save All", 0},
    {32874, 29, "Enum Tracks", 0},
    {32836, 4, "Case Lower", 0},
    {32834, 4, "Case Sentence", 0},
    {32833, 4, "Case Title", 0},
    {32835, 4, "Case Upper", 0},
    {32994, 38, "Auto-Suggest", 0},
    {32993, 39, "Auto-Update", 0},
    {33002, 46, "Revert", 0},
    {33041, 46, "Abort", 0},
    {32877, 0, "Online Info", 0},
    {32873, 40, "CD Info", 0},
    {32996, 41, "Converter", kDropDown},
    {32854, 16, "Add to Favorites", 0},
    {32882, 45, "Export Table", 0},
    {33021, 44, "Favorites", 0},
    {32876, 43, "Replace", kDropDown},
    {32857, 49, "Check Updates", 0},
    {57664, 49, "About", 0},
    {32858, 18, "Home", 0},
    {32841, 30, "Play", 0},
    {32971, 31, "Stop", 0},
    {32972, 32, "Pause", 0},
    {32995, 37, "Restart", 0},
    {32973, 33, "Next", 0},
    {32974, 34, "Previous", 0},
    {32975, 35, "FW", 0},
    {32976, 36, "BW", 0},
    {32979, 50, "Play: Single", 0},
    {32988, 50, "Play: Marked", 0},
    {32981, 50, "Play: Continuous", 0},
    {32985, 50, "Play: Repeat", 0},
    {32986, 50, "Play: Shuffle", 0},
    {32967, 50, "Player Bar", 0},
    {33005, 50, "Stand Alone", 0},
    {33006, 50, "Player Title", 0},
};

constexpr uint32_t kDefaults[] = {
    32820, 32821, 32845, 32997, 0, 32800, 32998, 32993, 0,     32861, 32808, 0,     32878, 32862, 32863, 0,
    32837, 32876, 32934, 32965, 0, 32996, 32872, 32962, 32882, 0,     32805, 32806, 0,     32844, 32858,
};

} // namespace

std::span<const Button> table()
{
    return kTable;
}

std::span<const uint32_t> defaults()
{
    return kDefaults;
}

const Button *find(uint32_t id)
{
    if (id == 0)
        return nullptr;
    for (const Button &button : kTable) {
        if (button.id == id)
            return &button;
    }
    return nullptr;
}

QList<uint32_t> idsToShow(const QList<uint32_t> &stored)
{
    if (!stored.isEmpty())
        return stored;
    return QList<uint32_t>(std::begin(kDefaults), std::end(kDefaults));
}

QList<int> availableRows(const QList<uint32_t> &current)
{
    QList<int> rows;
    for (int row = 0; row < int(std::size(kTable)); ++row) {
        if (!current.contains(kTable[row].id))
            rows << row;
    }
    return rows;
}

QString formatBands(const QList<Band> &bands)
{
    QString text;
    const auto hex = [](uint32_t value, int digits) {
        return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
    };
    for (const Band &band : bands) {
        text += QLatin1String("wID=") + hex(band.id, 4) + QLatin1String(",cx=") +
                QString::number(band.width) + QLatin1String(",fStyle=") + hex(band.style, 8) +
                QLatin1Char('\n');
    }
    return text;
}

QList<std::optional<Band>> parseBands(const QString &text)
{
    static const QRegularExpression line(
        QStringLiteral("^\\s*wID=([0-9A-Fa-f]{1,4}),cx=(-?[0-9]{1,9}),fStyle=([0-9A-Fa-f]{1,8})"));
    QList<std::optional<Band>> bands;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line feed ends the last line, it does not start one
    for (const QString &entry : lines) {
        const QRegularExpressionMatch match = line.match(entry);
        if (!match.hasMatch()) {
            bands << std::nullopt;
            continue;
        }
        Band band;
        band.id = uint16_t(match.captured(1).toUInt(nullptr, 16));
        band.width = match.captured(2).toInt();
        band.style = match.captured(3).toUInt(nullptr, 16);
        bands << band;
    }
    return bands;
}

} // namespace ToolbarButtons
