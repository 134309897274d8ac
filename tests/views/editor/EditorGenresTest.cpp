#include "views/editor/EditorGenres.h"
#include "fields/Fields.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using EditorGenres::genreName;

int indexOf(const char *name)
{
    for (int i = 0; i < EditorGenres::kGenreCount; ++i)
        if (genreName(i) == QLatin1String(name))
            return i;
    return -1;
}

TEST(EditorGenres, TheListHoldsEveryGenreInItsStoredOrder)
{
    QSet<QString> numbered;
    for (int n = 0; n < 148; ++n)
        numbered.insert(GetGenreName(n));
    QSet<QString> listed;
    for (int i = 0; i < EditorGenres::kGenreCount; ++i)
        listed.insert(genreName(i));
    EXPECT_EQ(listed, numbered) << "the same 148 names as the numbered list";

    const char *first[] = {"A capella", "Acid", "Acid Jazz", "Acid Punk", "Acoustic"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(genreName(i), QLatin1String(first[i]));
    const char *last[] = {"Trash Metal", "Tribal", "Trip-Hop", "Vocal"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(genreName(144 + i), QLatin1String(last[i]));

    const std::pair<const char *, const char *> neighbours[] = {
        {"Dance Hall", "Dance"},   {"Eurodance", "Euro-House"},           {"Folklore", "Folk-Rock"},
        {"Gothic Rock", "Gothic"}, {"Instrumental Rock", "Instrumental"}, {"Pop/Funk", "Pop-Folk"},
        {"Punk Rock", "Punk"},
    };
    for (const auto &[before, after] : neighbours) {
        SCOPED_TRACE(before);
        ASSERT_GE(indexOf(before), 0);
        EXPECT_EQ(indexOf(before) + 1, indexOf(after));
    }
    EXPECT_GE(indexOf("Christian Rock "), 0) << "the name keeps its blank";
    // Completion looks names up by their first letters, so those must be in order.
    for (int i = 1; i < EditorGenres::kGenreCount; ++i)
        EXPECT_LE(genreName(i - 1).at(0).toLower(), genreName(i).at(0).toLower()) << i;
}

TEST(EditorGenres, CompletionHighlightsTheBestName)
{
    const std::pair<const char *, const char *> cases[] = {
        {"ro", "Rock"},
        {"tr", "Trailer"},
        {"d", "Dance Hall"},
        {"a", "A capella"},
        {"ACOU", "Acoustic"},
        {"acid j", "Acid"},
        {"Rock & Roll and more", "Rock"}, // the first whole name the text begins with wins
        {"pol", "Polka"},
        {"Jazz+Funk", "Jazz"},
        {"zz", nullptr},
        {"q", nullptr},  // no name starts so; the scan runs off the end
        {"vx", nullptr}, // the last letter's names give out before the text does
        {"40", nullptr}, // no letter: the scan starts at the top and finds no start in common
        {"", nullptr},
    };
    for (const auto &[typed, expected] : cases) {
        SCOPED_TRACE(typed);
        const int index = EditorGenres::CompleteGenre(QString::fromLatin1(typed));
        if (!expected)
            EXPECT_EQ(index, -1) << qPrintable(genreName(index));
        else
            EXPECT_EQ(genreName(index), QLatin1String(expected));
    }
}

} // namespace
