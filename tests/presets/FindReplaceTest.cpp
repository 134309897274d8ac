/*
 * Tests the find-and-replace preset: the static ReplaceText routine, the Exchange text with its
 * keyword attribute list, the defaults and attribute eligibility, the Describe summary and the
 * rename question. The FindReplaceFiles fixture installs the running queue and opens copies of
 * tagged fixtures. Apply can then be checked against a result map without touching the file, and a
 * preset built from Exchange's text can run end to end through the queue and autosave. The last
 * tests drive FindReplaceForm, which keeps find and replace lines paired in table mode and edits
 * the attribute list.
 */
#include "OperationFakes.h"
#include "ScriptedHost.h"
#include "TempDir.h"

#include "fields/Fields.h"
#include "media/MediaSettings.h"
#include "presets/FindReplaceForm.h"
#include "presets/FindReplaceSettings.h"
#include "presets/PresetHost.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Presets;

namespace {

TEST(FindReplace, ReplaceText)
{
    // Each row gives the text, the find and replacement strings, match case, the expected result
    // and whether anything changed. An empty find or an empty text changes nothing and reports
    // false, while an empty replacement deletes the match.
    struct Case {
        const char *text, *find, *with;
        bool matchCase;
        const char *result;
        bool replaced;
    } cases[] = {
        {"the end of the THE", "the", "The", false, "The end of The The", true},
        {"the end of the THE", "the", "The", true, "The end of The THE", true},
        // A start inside a failed partial match is still found.
        {"aab", "ab", "X", true, "aX", true},
        {"xab", "ab", "X", true, "xX", true},
        {"abab", "ab", "X", true, "XX", true},
        // Never overlapping, and a replacement is not searched again.
        {"aaa", "aa", "a", true, "aa", true},
        {"ab", "ab", "abab", true, "abab", true},
        {"Motörhead", "ÖR", "or", false, "Motorhead", true},
        {"Motörhead", "ÖR", "or", true, "Motörhead", false},
        {"東京タワー", "京", "都", true, "東都タワー", true},
        {"abc", "", "x", true, "abc", false},
        {"", "a", "x", true, "", false},
        {"abc", "abcd", "x", true, "abc", false},
        {"abc", "abc", "", true, "", true},
    };
    // The flag starts as the opposite of the expected value, so each case proves ReplaceText sets
    // it in both directions.
    for (const Case &c : cases) {
        bool replaced = !c.replaced;
        EXPECT_EQ(FindReplaceSettings::ReplaceText(QString::fromUtf8(c.text), QString::fromUtf8(c.find),
                                                   QString::fromUtf8(c.with), c.matchCase, &replaced),
                  QString::fromUtf8(c.result))
            << c.text << " / " << c.find;
        EXPECT_EQ(replaced, c.replaced) << c.text << " / " << c.find;
    }
}

TEST(FindReplace, ExchangeKeepsOnlyWhatDiffers)
{
    FindReplaceSettings settings;
    // Storing (true) with every field at its default writes nothing, and the old leftover line is
    // not kept either.
    QString text = QStringLiteral("leftover:1\r\n");
    settings.Exchange(text, true);
    EXPECT_TRUE(text.isEmpty()) << qPrintable(text);

    // The spaces around " title " are trimmed and the empty item between two commas is skipped.
    QString stored =
        QStringLiteral("what:a\r\nwith:b\r\ncase:1\r\nslon:0\r\natrb: title , bitrate,nosuch,,fn,title\r\n");
    settings.Exchange(stored, false);
    EXPECT_EQ(settings.m_find, QStringLiteral("a"));
    EXPECT_EQ(settings.m_replace, QStringLiteral("b"));
    EXPECT_EQ(settings.m_matchCase, 1);
    EXPECT_EQ(settings.m_selectedOnly, 0);
    // Bitrate is no tag attribute and unknown keywords go; repeats stay.
    EXPECT_EQ(settings.m_attributes, (std::vector<uint8_t>{FieldTitle, FieldFileName, FieldTitle}));

    // Storing and reading back must reproduce the attribute list with its repeated title, along
    // with find and match case.
    QString again;
    settings.Exchange(again, true);
    FindReplaceSettings back;
    back.Exchange(again, false);
    EXPECT_EQ(back.m_attributes, settings.m_attributes);
    EXPECT_EQ(back.m_find, settings.m_find);
    EXPECT_EQ(back.m_matchCase, 1);
}

TEST(FindReplace, DefaultsAndEligibility)
{
    EXPECT_EQ(FindReplaceSettings().m_attributes,
              (std::vector<uint8_t>{FieldFileName, FieldTitle, FieldArtist, FieldAlbum,
                                    FindFieldByKeyword("band")}));
    EXPECT_TRUE(FindReplaceSettings::IsEligible(FieldFileName));
    EXPECT_TRUE(FindReplaceSettings::IsEligible(FieldComment));
    // Row 0, the bitrate, folder and length rows, and the out-of-range 124 and -1 are all refused.
    for (int row : {0, int(FieldBitrate), int(FieldFolder), int(FieldLength), 124, -1})
        EXPECT_FALSE(FindReplaceSettings::IsEligible(row)) << row;
}

TEST(FindReplace, Describe)
{
    FindReplaceSettings settings;
    // Find lines pair with replace lines by position: a goes with x, the empty second find line is
    // skipped along with y, and c has no third replacement, so it shows as «».
    settings.m_find = QStringLiteral("a\n\nc");
    settings.m_replace = QStringLiteral("x\ny");
    settings.m_attributes = {FieldTitle, FieldFileName};
    settings.m_selectedOnly = 0;
    // Describe appends to the text it is given, so the leading ">" stays in front.
    QString text = QStringLiteral(">");
    settings.Describe(text);
    EXPECT_EQ(text, QStringLiteral(">Replace:\n  «a» with «x»\n  «c» with «»\nIn the following attributes:\n"
                                   "Title, Filename\nSelected files only: No"));
    // With no attributes the heading is still written and the line after it is empty.
    settings.m_attributes.clear();
    settings.m_selectedOnly = 1;
    text.clear();
    settings.Describe(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("attributes:\nSelected files only: Yes"))) << qPrintable(text);
}

TEST(FindReplace, ConfirmRenameOnlyForFileNames)
{
    FindReplaceSettings settings;
    QStringList asked;
    const auto no = [&](const QString &q) {
        asked << q;
        return false;
    };
    // The default attributes include the file name, so the question is asked and the false answer
    // refuses.
    EXPECT_FALSE(settings.ConfirmRename(no));
    EXPECT_EQ(asked, QStringList{QStringLiteral("This setting may rename some files. Continue?")});
    settings.m_attributes = {FieldTitle};
    // Without the file name attribute ConfirmRename returns true without asking, so the question
    // list still holds one entry.
    EXPECT_TRUE(settings.ConfirmRename(no));
    EXPECT_EQ(asked.size(), 1);
}

class FindReplaceFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queue hooks go in before any file is opened, and TearDown removes them in reverse
        // order.
        MediaSettings::autoUpdate() = true;
        SetQueue(&q.queue);
        RegisterQueueRunner();
    }
    void TearDown() override
    {
        // The queue is checked first, so a test that leaves work running fails here rather than
        // passing quietly.
        ASSERT_TRUE(q.idle());
        UnregisterQueueRunner();
        SetQueue(nullptr);
        for (CMediaFile *file : files)
            forget(file);
    }
    // Copies a fixture into the temporary folder under a new name and keeps the opened file so
    // TearDown can forget it.
    CMediaFile *open(const char *fixture, const QString &as)
    {
        files << openRead(dir.copyFixture(QLatin1String(fixture), as));
        return files.last();
    }

    Upstairs up;
    ScriptedHost host;
    RunningQueue q;
    TempDir dir;
    QList<CMediaFile *> files;
};

TEST_F(FindReplaceFiles, PairsIntoAResultTableChangeNoFile)
{
    CMediaFile *file = open("tagged.mp3", "Tagged one.mp3");
    FindReplaceSettings settings;
    // Pairs in order: a then b; the extra replacement line is ignored, a missing one is empty.
    settings.m_find = QStringLiteral("Tagged\nTitle\nArtist");
    settings.m_replace = QStringLiteral("Fresh\nName");
    settings.m_attributes = {FieldTitle, FieldArtist, FieldFileName, FieldAlbum};
    std::map<int, QString> result;
    ASSERT_TRUE(settings.Apply(file, &result));
    // Each attribute runs every pair in turn. The title goes from Tagged Title to Fresh Title to
    // Fresh Name, the artist loses Artist to the empty third replacement, and the file name is
    // matched without its extension.
    EXPECT_EQ(result, (std::map<int, QString>{{FieldTitle, QStringLiteral("Fresh Name")},
                                              {FieldArtist, QStringLiteral("Fresh ")},
                                              {FieldFileName, QStringLiteral("Fresh one")},
                                              {FieldAlbum, QStringLiteral("Fresh Album")}}));
    // Apply with a result map only fills the map: the tag and the file on disk stay as they were.
    EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("Tagged Title"));
    EXPECT_TRUE(dir.exists(QStringLiteral("Tagged one.mp3")));

    settings.m_find = QStringLiteral("nowhere");
    result.clear();
    // No pair matches anywhere, so Apply returns false and adds nothing.
    EXPECT_FALSE(settings.Apply(file, &result));
    EXPECT_TRUE(result.empty());
    settings.m_find = QStringLiteral("Tagged");
    settings.m_attributes.clear();
    // With no attributes there is nothing to search, so Apply fails even though Tagged would
    // match.
    EXPECT_FALSE(settings.Apply(file, &result));
}

TEST_F(FindReplaceFiles, ReplaceAllEditsTagsAndRenamesThroughTheQueue)
{
    open("tagged.mp3", "Tagged a.mp3");
    open("tagged.flac", "Tagged b.flac");
    host.selection = files;
    // The one scripted answer is yes to the rename question, which is asked because the default
    // attributes include the file name.
    host.answers = {true};
    FindReplaceSettings settings;
    // Lowercase "tagged" still matches "Tagged", as the Found names checked below show, because
    // match case is left at its default.
    settings.m_find = QStringLiteral("tagged");
    settings.m_replace = QStringLiteral("Found");
    QString text;
    // Exchange writes only what differs from the defaults, and CreatePreset builds the runnable
    // preset from that text.
    settings.Exchange(text, true);
    const PPtr preset = CreatePreset(TypeFindReplace, 0, text, 0, QString(), QString());
    preset->Apply(preset);
    ASSERT_TRUE(q.idle());
    // The tag edits and renames reach the disk through CMediaFile's autosave ticks, which are
    // driven by hand here before the checks.
    for (int tick = 0; tick < 3; ++tick)
        CMediaFile::AutoSaveTick();
    ASSERT_TRUE(q.idle());
    EXPECT_FALSE(dir.exists(QStringLiteral("Tagged a.mp3")));
    ASSERT_TRUE(dir.exists(QStringLiteral("Found a.mp3")));
    ASSERT_TRUE(dir.exists(QStringLiteral("Found b.flac")));
    EXPECT_EQ(titleOnDisk(dir.path(QStringLiteral("Found a.mp3"))), QStringLiteral("Found Title"));
    EXPECT_EQ(titleOnDisk(dir.path(QStringLiteral("Found b.flac"))), QStringLiteral("Found Title"));
}

TEST_F(FindReplaceFiles, CancelledRenameRunsNothing)
{
    open("tagged.mp3", "Tagged a.mp3");
    host.selection = files;
    // Answering no to the rename question stops the whole preset, so neither the file name nor the
    // title changes.
    host.answers = {false};
    FindReplaceSettings settings;
    settings.m_find = QStringLiteral("Tagged");
    QString text;
    settings.Exchange(text, true);
    const PPtr preset = CreatePreset(TypeFindReplace, 0, text, 0, QString(), QString());
    preset->Apply(preset);
    ASSERT_TRUE(q.idle());
    EXPECT_TRUE(dir.exists(QStringLiteral("Tagged a.mp3")));
    EXPECT_EQ(files[0]->GetField(FieldTitle), QStringLiteral("Tagged Title"));
}

} // namespace

namespace {

TEST(FindReplaceForm, TableKeepsRowsPairedAndSwitchesModes)
{
    FindReplaceSettings settings;
    settings.m_find = QStringLiteral("a\n\nc");
    settings.m_replace = QStringLiteral("x\ny\nz\nextra");
    FindReplaceForm form;
    // A multi-line find loads the form in table mode.
    form.Load(settings);
    ASSERT_TRUE(form.m_tableMode);
    // Rows pair find line i with replace line i. The empty second find line drops its pair (with
    // y), and the fourth replacement has no find line, so it goes.
    EXPECT_EQ(form.m_rows, (std::vector<FindReplaceForm::Pair>{{"a", "x"}, {"c", "z"}}));
    // A row with an empty find text keeps the next rows paired with their replacements.
    form.m_rows.insert(form.m_rows.begin() + 1, {QString(), QStringLiteral("q")});
    form.Store(settings);
    // Store ends each row with a newline and keeps the inserted row with its empty find, so q
    // holds line two and c still pairs with z.
    EXPECT_EQ(settings.m_find, QStringLiteral("a\n\nc\n"));
    EXPECT_EQ(settings.m_replace, QStringLiteral("x\nq\nz\n"));
    EXPECT_EQ(
        FindReplaceSettings::ReplaceText(QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("z"), true),
        QStringLiteral("z"));

    // Simple mode shows only the first row's pair.
    form.ShowSimple();
    EXPECT_FALSE(form.m_tableMode);
    EXPECT_EQ(form.m_find, QStringLiteral("a"));
    EXPECT_EQ(form.m_replace, QStringLiteral("x"));
    form.ShowTable();
    // Going back to the table gives just that one pair; the other rows are not kept.
    EXPECT_EQ(form.m_rows, (std::vector<FindReplaceForm::Pair>{{"a", "x"}}));
    form.m_rows.clear();
    // With no rows, simple mode gets empty texts.
    form.ShowSimple();
    EXPECT_TRUE(form.m_find.isEmpty());
}

TEST(FindReplaceForm, AttributeListRules)
{
    FindReplaceForm form;
    form.Load(FindReplaceSettings());
    EXPECT_FALSE(form.m_tableMode);
    // Ok is enabled while any attribute is listed and disabled once the list is empty.
    EXPECT_TRUE(form.OkEnabled());
    EXPECT_FALSE(form.AddAttribute(FieldTitle)); // listed already
    EXPECT_FALSE(form.AddAttribute(FieldBitrate));
    EXPECT_TRUE(form.AddAttribute(FieldComment));
    // The form's default order differs from the settings' default order: the file name first, then
    // album, artist, title and band.
    form.SetDefaultAttributes();
    EXPECT_EQ(form.m_attributes, (std::vector<uint8_t>{FieldFileName, FieldAlbum, FieldArtist, FieldTitle,
                                                       FindFieldByKeyword("band")}));
    // Indexes refer to the list before removal, repeats are ignored and out-of-range ones do
    // nothing: 4 and 0 remove band and the file name, while the second 0 and the 9 remove nothing
    // more.
    form.RemoveAttributes({4, 0, 0, 9});
    EXPECT_EQ(form.m_attributes, (std::vector<uint8_t>{FieldAlbum, FieldArtist, FieldTitle}));
    form.ClearAttributes();
    EXPECT_FALSE(form.OkEnabled());
}

} // namespace
