/*
 * Moves the playlist generator's settings to and from parameter text and builds the built-in
 * generator presets. Exchange runs CParamExchange over every field in one direction, each under a
 * three-letter key with its default. GetBuiltIn loads an empty text to put a fresh object on those
 * defaults, overrides fields from its table, then stores the object to produce the preset's text.
 */
#include "GeneratorSettings.h"

#include "ParamExchange.h"
#include "media/MediaSettings.h"

#include <iterator>

namespace Playlists {

// A line feed marks "no bookmarks"; it is also the "bmk" default, so settings without that key
// bookmark nothing.
const QString GeneratorSettings::kNoBookmark = QStringLiteral("\n");

void GeneratorSettings::Exchange(QString &text, bool store)
{
    CParamExchange ex(&text, store ? CParamExchange::Direction::Store : CParamExchange::Direction::Load);
    // The text is parsed before any key is exchanged, in either direction.
    ex.ParseText();
    ex.ExchangeInt(QStringLiteral("typ"), m_fileType, 0);
    ex.ExchangeString(QStringLiteral("exp"), m_groupExpression, QStringLiteral("<band|artist> - <album>"));
    ex.ExchangeInt(QStringLiteral("min"), m_minimumSize, 3);
    ex.ExchangeInt(QStringLiteral("lnk"), m_linkMode, kLinkRelative);
    ex.ExchangeInt(QStringLiteral("lct"), m_locationMode, kCommonFolder);
    // The default location is read from MediaSettings at each call, so it follows the current
    // default folder.
    ex.ExchangeString(QStringLiteral("loc"), m_location, MediaSettings::defaultFolder());
    ex.ExchangeInt(QStringLiteral("ovw"), m_overwrite, 1);
    ex.ExchangeInt(QStringLiteral("sel"), m_selectedOnly, 0);
    ex.ExchangeString(QStringLiteral("bmk"), m_bookmarkGroup, kNoBookmark);
    ex.ExchangeString(QStringLiteral("rnm"), m_renameExpression, QString());
    ex.ExchangeString(QStringLiteral("srt"), m_sortKeyword, QStringLiteral("fn"));
}

bool GeneratorSettings::GetBuiltIn(int index, QString &text, QString &name, QString &comment)
{
    struct BuiltIn {
        const char *name;
        const char *comment;
        const char *expression;
        int minimumSize;
        const char *location; // null: the highest common folder of the files
        const char *rename;
        const char *sort;
    };
    static const BuiltIn items[] = {
        {"Generate a playlist inside every folder",
         "Create an M3U playlist inside every folder of all the opened files.", "<loc#cs:lw>", 0, nullptr,
         "<folder>", nullptr},
        {"Generate a playlist for every Album (By Artist)",
         "Create an M3U playlist for every {Artist - Album} that contains more than 3 songs and place it in "
         "folder 'By Album'.",
         "{{<band|artist> - }<album>#cs:tt}", 3, "DEF:\\Playlists\\By Album\\", nullptr, nullptr},
        {"Generate a playlist for every Artist",
         "Create an M3U playlist for every Artist that contains more than 3 songs and place it in folder "
         "'By Artist'.",
         "<artist#cs:tt>", 3, "DEF:\\Playlists\\By Artist\\", nullptr, nullptr},
        {"Generate a playlist for every Year",
         "Create an M3U playlist for every Year and place it in folder 'By Year'.", "<year#nf:0000>", 0,
         "DEF:\\Playlists\\By Year\\", nullptr, nullptr},
        {"Generate a playlist for every Genre",
         "Create an M3U playlist for every Genre and place it in folder 'By Genre'.", "<genre#cs:tt>", 0,
         "DEF:\\Playlists\\By Genre\\", nullptr, nullptr},
        {"Group songs alphabetically",
         "Create an M3U playlist for every first letter of the songs and place it in folder 'By Letter'.",
         "<title#1#up>", 0, "DEF:\\Playlists\\By Letter\\", "<title#1#up> Songs", "title"},
    };
    // The table holds six presets, indexes 0 to 5; any other index ends the enumeration.
    if (index < 0 || index >= int(std::size(items)))
        return false;
    const BuiltIn &item = items[index];
    GeneratorSettings settings;
    QString empty;
    // Needed beyond the member initializers: m_groupExpression, m_location and m_sortKeyword start
    // empty there but have defaults here, such as "fn" for the sort.
    settings.Exchange(empty, false); // every field at its default
    settings.m_groupExpression = QString::fromUtf8(item.expression);
    settings.m_minimumSize = item.minimumSize;
    // A null location keeps the default mode, the files' common folder.
    if (item.location) {
        settings.m_locationMode = kFixedLocation;
        settings.m_location = QString::fromUtf8(item.location);
    }
    if (item.rename)
        settings.m_renameExpression = QString::fromUtf8(item.rename);
    if (item.sort)
        settings.m_sortKeyword = QString::fromUtf8(item.sort);
    name = QString::fromUtf8(item.name);
    comment = QString::fromUtf8(item.comment);
    // Cleared so the store starts from an empty text.
    text.clear();
    settings.Exchange(text, true);
    return true;
}

} // namespace Playlists
