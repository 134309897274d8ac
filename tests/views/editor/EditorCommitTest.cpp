/*
 * Checks the step that ends an edit in the tag editor. It covers which ends of an edit commit at
 * all, how a typed text becomes an expression that each file evaluates for itself, how the recent
 * list keeps its entries, and which menu of suggestions and list values a row offers. shouldCommit
 * and AddToRecentList are called directly on plain values. commitField and
 * EditorSuggestions::build run over files made by EditorFiles. In the fixture, those files are
 * saved first, so each case can reset to the same artists and albums.
 */
#include "views/shared/EditorCommit.h"
#include "../EditorTestSupport.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "views/editor/EditorSuggestions.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using EditorCommit::EndOfEdit;

// Comparing the cases shows the meaning of each EndOfEdit field, in aggregate order. The first is
// false when cancelled, the second is the file count, the third is true when the row is switched
// off, the fourth is whether the text changed, and the fifth is whether a suggestion was accepted.
TEST(EditorCommit, WhenAnEndedEditCommits)
{
    struct Case {
        const char *name;
        EndOfEdit end;
        bool commits;
    };
    // An unchanged text commits only for a single file whose suggestion was accepted. With two
    // files, even an accepted suggestion does not commit.
    const Case cases[] = {
        {"changed text", {true, 1, false, true, false}, true},
        {"changed text, several files", {true, 3, false, true, false}, true},
        {"cancelled", {false, 1, false, true, false}, false},
        {"no files", {true, 0, false, true, false}, false},
        {"row switched off", {true, 2, true, true, false}, false},
        {"unchanged, one file", {true, 1, false, false, false}, false},
        // Clicking into a row of several files and away must not rewrite them.
        {"unchanged, several files", {true, 3, false, false, false}, false},
        {"unchanged suggestion accepted", {true, 1, false, false, true}, true},
        {"unchanged, several files, first suggested", {true, 2, false, false, true}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditorCommit::shouldCommit(c.end), c.commits);
    }
}

// Three files with their own artists and albums.
class EditorCommitFiles : public testing::Test {
protected:
    // Each file is saved after its artist and album are set. So the Reset that begins every case
    // returns to these values, not to empty fields.
    void SetUp() override
    {
        const char *artists[] = {"Nina Vale", "Otto Brand", "Ida Moss"};
        const char *albums[] = {"Blue", "Red", "Green"};
        for (int i = 0; i < 3; ++i) {
            CMediaFile *file = m_files.add(QStringLiteral("f%1.mp3").arg(i));
            ASSERT_NE(file, nullptr);
            file->SetField(FieldArtist, QString::fromLatin1(artists[i]));
            file->SetField(FieldAlbum, QString::fromLatin1(albums[i]));
            // A failed ASSERT in SetUp ends this test before its body runs.
            ASSERT_TRUE(file->SaveChanges(true));
        }
    }
    QStringList values(int row) const
    {
        QStringList out;
        for (const CMediaFile *file : m_files.files)
            out << file->GetField(row);
        return out;
    }
    std::vector<CMediaFile *> &files() { return m_files.files; }

    EditorFiles m_files;
};

TEST_F(EditorCommitFiles, ATypedTextIsAnExpressionForEachFile)
{
    struct Case {
        const char *name;
        int row;
        const char *text;
        QStringList expected;
        bool constant;
        int changed;
        bool remembered;
    };
    // A plain text is constant and not remembered. "<album> live" is evaluated per file, so f1
    // gets "Red live". "<artist>" on the artist row gives each file its own value back, so no file
    // changes, yet it is still remembered. A malformed expression is written literally and counts
    // as constant. The empty text empties all three files.
    const Case cases[] = {
        {"plain text", FieldArtist, "Rock", {"Rock", "Rock", "Rock"}, true, 3, false},
        {"own album and a word",
         FieldTitle,
         "<album> live",
         {"Blue live", "Red live", "Green live"},
         false,
         3,
         true},
        {"own artist kept", FieldArtist, "<artist>", {"Nina Vale", "Otto Brand", "Ida Moss"}, false, 0, true},
        // What does not form an expression stays literal.
        {"malformed",
         FieldAlbum,
         "<artist - live",
         {"<artist - live", "<artist - live", "<artist - live"},
         true,
         3,
         false},
        {"emptied", FieldComment, "", {"", "", ""}, true, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset drops the changes of the case before, so the counts and modified flags start from
        // the saved files.
        for (CMediaFile *file : files())
            file->Reset(true);
        QStringList recent;
        const EditorCommit::Applied applied =
            EditorCommit::commitField(files(), c.row, QString::fromUtf8(c.text), recent);
        EXPECT_EQ(values(c.row), c.expected);
        EXPECT_EQ(applied.constant, c.constant);
        EXPECT_EQ(applied.changedFiles, c.changed);
        EXPECT_EQ(recent.contains(QString::fromUtf8(c.text)), c.remembered);
        // The modified flag follows the count: every file is flagged when anything changed, and
        // none is when changedFiles is 0.
        for (const CMediaFile *file : files())
            EXPECT_EQ(file->HasFlag(CMediaFile::FlagModified), c.changed > 0);
    }
}

TEST(EditorCommit, RecentListKeepsElevenNewestFirst)
{
    QStringList list;
    // Eleven entries fill the list, with e11 at the front.
    for (int i = 1; i <= 11; ++i)
        EditorCommit::AddToRecentList(list, QStringLiteral("e%1").arg(i));
    EXPECT_EQ(list.size(), 11);
    EXPECT_EQ(list.first(), QStringLiteral("e11"));
    // Adding e5 again moves it to the front instead of adding a second copy.
    EditorCommit::AddToRecentList(list, QStringLiteral("e5"));
    EXPECT_EQ(list.size(), 11) << "a repeated entry moves";
    EXPECT_EQ(list.first(), QStringLiteral("e5"));
    EXPECT_EQ(list.count(QStringLiteral("e5")), 1);
    // A twelfth distinct entry pushes out e1, the oldest, so the size stays eleven.
    EditorCommit::AddToRecentList(list, QStringLiteral("e12"));
    EXPECT_EQ(list.size(), 11) << "the oldest goes";
    EXPECT_FALSE(list.contains(QStringLiteral("e1")));
    EXPECT_EQ(list.first(), QStringLiteral("e12"));
}

// Flattens a menu to strings, so whole menus compare as lists. Spacers become "[spacer]", headers
// are shown in brackets, separators become "---", and choices show their text with " (default)"
// when marked.
QStringList menuTexts(const QList<EditorSuggestions::Item> &items)
{
    QStringList out;
    for (const EditorSuggestions::Item &item : items) {
        switch (item.kind) {
        case EditorSuggestions::Item::Kind::Spacer:
            out << QStringLiteral("[spacer]");
            break;
        case EditorSuggestions::Item::Kind::Header:
            out << QStringLiteral("[") + item.text + QStringLiteral("]");
            break;
        case EditorSuggestions::Item::Kind::Separator:
            out << QStringLiteral("---");
            break;
        case EditorSuggestions::Item::Kind::Choice:
            out << item.text + (item.isDefault ? QStringLiteral(" (default)") : QString());
            break;
        }
    }
    return out;
}

TEST(EditorSuggestions, MenuOffersSuggestionsAndListValues)
{
    EditorFiles files;
    CMediaFile *typed = files.add(QStringLiteral("Kira Lunde - Night Drive.mp3"));
    // bare is made from a second fixture and is given a suggested artist that matches the artist
    // in typed's name.
    CMediaFile *bare =
        files.add(QStringLiteral("Kira Lunde - Night Drive 2.mp3"), QStringLiteral("tone.mp3"));
    // The artist is set as a suggestion rather than a value, so the artist menu below offers it
    // first, with the choice to ignore it.
    ASSERT_TRUE(bare->SetSuggestedField(FieldArtist, QStringLiteral("Kira Lunde")));
    std::vector<CMediaFile *> list;
    // l0 to l12 get "Artist 0" to "Artist 12", and l13 gets "Tagged Artist". typed is appended
    // last, so the list has 15 rows.
    for (int i = 0; i < 14; ++i) {
        CMediaFile *file = files.add(QStringLiteral("l%1.mp3").arg(i));
        // The last one repeats the artist of the file after it.
        file->SetField(FieldArtist,
                       i == 13 ? QStringLiteral("Tagged Artist") : QStringLiteral("Artist %1").arg(i));
        list.push_back(file);
    }
    list.push_back(typed);
    // ListAccess gives the builder the row count and a lookup by row, both reading the local
    // vector by reference.
    const EditorSuggestions::ListAccess access{[&] { return int(list.size()); },
                                               [&](int row) { return list[size_t(row)]; }};

    // A typed title: the analyser's candidates, never the list's titles.
    const QStringList title = menuTexts(EditorSuggestions::build(FieldTitle, typed, access));
    // For typed's title, the menu begins with a spacer and the Suggestions header. Its candidates
    // come from the file itself, and there is no separator, since no list titles follow.
    ASSERT_GE(title.size(), 3);
    EXPECT_EQ(title.mid(0, 2), (QStringList{QStringLiteral("[spacer]"), QStringLiteral("[Suggestions:]")}));
    EXPECT_TRUE(title.contains(QStringLiteral("Night Drive"))) << qPrintable(title.join(QLatin1Char('|')));
    EXPECT_FALSE(title.contains(QStringLiteral("Tagged Title")));
    EXPECT_FALSE(title.contains(QStringLiteral("---")));

    // A suggested artist: ignore it or keep it, then the others; the list's artists walked from
    // its end until more than ten distinct ones are held.
    const QList<EditorSuggestions::Item> items = EditorSuggestions::build(FieldArtist, bare, access);
    const QStringList artist = menuTexts(items);
    EXPECT_EQ(artist.mid(0, 5), (QStringList{QStringLiteral("[spacer]"), QStringLiteral("Ignore Suggestion"),
                                             QStringLiteral("[Or Apply:]"), QStringLiteral("---"),
                                             QStringLiteral("Kira Lunde (default)")}));
    EXPECT_EQ(artist.count(QStringLiteral("Kira Lunde")), 0) << "the suggested value is offered once";
    // Walking from the end of the list, typed gives "Tagged Artist", and l13 repeats it, so it is
    // skipped. Artist 12 down to Artist 3 then add ten more, and the walk stops at eleven distinct
    // values.
    const qsizetype separator = artist.lastIndexOf(QStringLiteral("---"));
    const QStringList fromList = artist.mid(separator + 1);
    EXPECT_EQ(fromList.size(), 11) << qPrintable(fromList.join(QLatin1Char('|')));
    EXPECT_EQ(fromList.first(), QStringLiteral("Tagged Artist"));
    EXPECT_EQ(fromList.last(), QStringLiteral("Artist 3"));
    EXPECT_EQ(fromList.count(QStringLiteral("Tagged Artist")), 1) << "distinct values";
    // The Ignore item yields the empty text, and the default item yields the suggested value
    // itself.
    EXPECT_EQ(EditorSuggestions::chosenText(items.at(1)), QString()) << "ignoring yields the empty text";
    EXPECT_EQ(EditorSuggestions::chosenText(items.at(4)), QStringLiteral("Kira Lunde"));
}

} // namespace
