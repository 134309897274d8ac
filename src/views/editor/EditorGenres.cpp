#include "EditorGenres.h"

#include <algorithm>

namespace EditorGenres {

// "Christian Rock " keeps the blank it has always had.
// clang-format off
const std::array<const char *, kGenreCount> GenreNames = {
    "A capella", "Acid", "Acid Jazz", "Acid Punk", "Acoustic", "Alternative", "AlternRock", "Ambient",
    "Anime", "Avantgarde", "Ballad", "Bass", "Beat", "Bebob", "Big Band", "Black Metal", "Bluegrass",
    "Blues", "Booty Bass", "Britpop", "Cabaret", "Celtic", "Chamber Music", "Chanson", "Chorus",
    "Christian Gangsta Rap", "Christian Rap", "Christian Rock ", "Classic Rock", "Classical", "Club",
    "Club-House", "Comedy", "Contemporary Christian", "Country", "Crossover", "Cult", "Dance Hall", "Dance",
    "Darkwave", "Death Metal", "Disco", "Dream", "Drum & Bass", "Drum Solo", "Duet", "Easy Listening",
    "Electronic", "Ethnic", "Eurodance", "Euro-House", "Euro-Techno", "Fast Fusion", "Folk", "Folklore",
    "Folk-Rock", "Freestyle", "Funk", "Fusion", "Game", "Gangsta", "Goa", "Gospel", "Gothic Rock", "Gothic",
    "Grunge", "Hard Rock", "Hardcore", "Heavy Metal", "Hip-Hop", "House", "Humour", "Indie", "Industrial",
    "Instrumental Rock", "Instrumental", "Instrumental Pop", "Jazz", "Jazz+Funk", "JPop", "Jungle", "Latin",
    "Lo-Fi", "Meditative", "Merengue", "Metal", "Musical", "National Folk", "Native American", "Negerpunk",
    "New Age", "New Wave", "Noise", "Oldies", "Opera", "Other", "Polka", "Polsk Punk", "Pop", "Pop/Funk",
    "Pop-Folk", "Porn Groove", "Power Ballad", "Pranks", "Primus", "Progressive Rock", "Psychadelic",
    "Psychedelic Rock", "Punk Rock", "Punk", "R&B", "Rap", "Rave", "Reggae", "Retro", "Revival",
    "Rhythmic Soul", "Rock", "Rock & Roll", "Salsa", "Samba", "Satire", "Showtunes", "Ska", "Slow Jam",
    "Slow Rock", "Sonata", "Soul", "Sound Clip", "Soundtrack", "Southern Rock", "Space", "Speech", "Swing",
    "Symphonic Rock", "Symphony", "Synthpop", "Tango", "Techno", "Techno-Industrial", "Terror", "Top 40",
    "Trailer", "Trance", "Trash Metal", "Tribal", "Trip-Hop", "Vocal",
};
// clang-format on

namespace {

QChar folded(QChar c)
{
    return c.toLower();
}

// How many characters `name` and `typed` share from their starts, ignoring letter case.
int commonStart(const char *name, const QString &typed)
{
    int n = 0;
    for (; name[n] != '\0' && n < typed.size(); ++n) {
        if (folded(QLatin1Char(name[n])) != folded(typed.at(n)))
            break;
    }
    return n;
}

} // namespace

QString genreName(int index)
{
    if (index < 0 || index >= kGenreCount)
        return QString();
    return QString::fromLatin1(GenreNames[size_t(index)]);
}

int CompleteGenre(const QString &typed)
{
    if (typed.isEmpty())
        return -1;
    const QChar first = folded(typed.at(0));
    int start = 0;
    // Names are in order of their first letters; the scan starts among those of the letter
    // before the typed one. A text starting with "a" or with no letter starts at the top.
    if (first != QLatin1Char('a') && first.isLetter()) {
        const char16_t before = char16_t(first.unicode() - 1);
        const auto it =
            std::lower_bound(GenreNames.begin(), GenreNames.end(), before, [](const char *name, char16_t c) {
                return folded(QLatin1Char(name[0])).unicode() < c;
            });
        start = int(it - GenreNames.begin());
    }
    int best = -1;
    int bestLength = 0;
    for (int i = start; i < kGenreCount; ++i) {
        const int length = commonStart(GenreNames[size_t(i)], typed);
        if (GenreNames[size_t(i)][length] == '\0')
            return i; // the typed text begins with this whole name
        if (length < bestLength)
            return best;
        if (length > bestLength) {
            best = i;
            bestLength = length;
        }
    }
    return -1;
}

} // namespace EditorGenres
