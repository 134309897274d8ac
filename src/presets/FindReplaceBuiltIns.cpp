#include "FindReplaceSettings.h"

#include "fields/Fields.h"

#include <iterator>

namespace {

// The shipped find-and-replace presets. Their texts are the program's own wording and stay as
// they are, spelling included.
struct BuiltInFindReplace {
    const char *name;
    const char *comment;
    const char *find;
    const char *replace;
    const char *attributes[5]; // keywords, in order; ends at the first null
};

const BuiltInFindReplace kBuiltIns[] = {
    {"Split multiple Contributing Artists",
     "Use this preset on songs where Artist contains either /, &, And, or Feat. to replace them with a "
     "Semi-Column (;)\nThis will allow most library players to store each artist separately.",
     "/\n and \n & \n feat. ",
     ";\n;\n;\n;",
     {"artist"}},
    {"Replace UnderScores (_) with Spaces ( )", "", "_", " ", {"artist", "album", "title", "fn"}},
    {"Split multiple Genres",
     "Use this preset to allow your Library Player to store multiple genres seperatly.\nAlso, genres such "
     "as Classic Rock will be stored under Classic rock and Rock",
     "Rock & Roll\n+\n-\n/\n & \nAlternRock\n Rock\n Pop\n Metal\n Folk",
     "Rock 'n' Roll\n;\n;\n;\n;\nAlternative;Rock\n Rock;Rock\n Pop;Pop\n Metal;Metal\n Folk;Folk",
     {"genre"}},
    // Every "0" goes, so a track "10" becomes "1": shipped as it always was.
    {"Delete 0s from Track Number", "", "0", "", {"track"}},
};

} // namespace

bool FindReplaceSettings::GetBuiltIn(int index, QString &text, QString &name, QString &comment)
{
    if (index < 0 || index >= int(std::size(kBuiltIns)))
        return false;
    const BuiltInFindReplace &item = kBuiltIns[index];
    // Everything the preset does not name is reset, selected-only included: a built-in works on
    // every file it is applied to, so it stores "slon" as 0.
    m_attributes.clear();
    m_find.clear();
    m_replace.clear();
    m_matchCase = 0;
    m_selectedOnly = 0;

    name = QString::fromUtf8(item.name);
    comment = QString::fromUtf8(item.comment);
    m_find = QString::fromUtf8(item.find);
    m_replace = QString::fromUtf8(item.replace);
    for (const char *keyword : item.attributes) {
        if (!keyword)
            break;
        if (const uint8_t row = FindFieldByKeyword(QLatin1String(keyword)))
            m_attributes.push_back(row);
        else
            qWarning("built-in find and replace preset %d names no attribute '%s'", index, keyword);
    }
    text.clear();
    Exchange(text, true);
    return true;
}
