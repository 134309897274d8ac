/*
 * Tests how the file list builds its columns from the stored layout, labels and aligns its
 * headers, saves the layout so it survives a settings save and load, and keeps the state column
 * first with a fixed width. The layout is two parallel word arrays in the settings: attribute
 * codes under id 3002 and widths under id 3001. shownLayout reads the same pair back from the
 * header so the two can be compared directly.
 */
#include "../ViewsTestSupport.h"

#include "fields/Fields.h"
#include "settings/SettingsFile.h"
#include "views/filelist/ColumnLayout.h"
#include "views/filelist/FileListModel.h"

#include <QHeaderView>
#include <QTest>

namespace {

using Settings::WordArray;

struct Layout {
    WordArray fields;
    WordArray widths;
};

// Walks visual positions and maps each one to its logical column, so the result follows drags
// rather than the model's column order.
Layout shownLayout(const CViewFiles &list)
{
    Layout shown;
    const QHeaderView *header = list.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        shown.fields.append(list.FieldOfColumn(logical));
        shown.widths.append(uint16_t(header->sectionSize(logical)));
    }
    return shown;
}

// The columns and widths shown when nothing is stored, 17 of each, starting with the state column.
const WordArray kDefaultFields = {0, 100, 8, 1, 2, 3, 4, 25, 5, 6, 7, 103, 12, 13, 16, 17, 11};
const WordArray kDefaultWidths = {24, 15, 200, 24, 200, 90, 100, 90, 60, 38, 60, 60, 40, 35, 34, 55, 100};

} // namespace

TEST_F(FileListTest, ColumnsFollowTheStoredLayout)
{
    struct Case {
        const char *name;
        WordArray storedFields;
        WordArray storedWidths;
        WordArray fields;
        WordArray widths;
    };
    // Codes 124 and 250 are dropped along with their widths. A stored width for the state column
    // is ignored in favour of its fixed width.
    const Case cases[] = {
        {"nothing stored gives the default columns", {}, {}, kDefaultFields, kDefaultWidths},
        {"stored columns in stored order and widths",
         {0, 8, 3, 2},
         {24, 150, 120, 80},
         {0, 8, 3, 2},
         {24, 150, 120, 80}},
        {"an unknown attribute code is not shown",
         {0, 2, 124, 3, 250},
         {24, 150, 50, 80, 60},
         {0, 2, 3},
         {24, 150, 80}},
        {"arrays of different lengths are cut to the shorter", {0, 2, 3}, {24, 150}, {0, 2}, {24, 150}},
        {"the state column keeps its width", {0, 2}, {90, 150}, {0, 2}, {24, 150}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh settings root, so no stored layout leaks from one case into the
        // next.
        Settings::RootPtr root(new Settings::CVarMap);
        *root->GetWordArrayById(3002) = c.storedFields;
        *root->GetWordArrayById(3001) = c.storedWidths;
        CViewFiles list(root);
        const Layout shown = shownLayout(list);
        EXPECT_EQ(shown.fields, c.fields);
        EXPECT_EQ(shown.widths, c.widths);
        // The arrays hold what is shown, so that column numbers and entries agree.
        EXPECT_EQ(*root->GetWordArrayById(3002), c.fields);
    }
}

TEST_F(FileListTest, HeaderTextsAndAlignment)
{
    const FileListModel &model = list().fileModel();
    const int track = list().ColumnOfField(FieldTrack);
    const int title = list().ColumnOfField(FieldTitle);
    const int size = list().ColumnOfField(FieldFileSize);
    EXPECT_EQ(model.headerData(track, Qt::Horizontal).toString(), QStringLiteral("#"));
    EXPECT_EQ(model.headerData(title, Qt::Horizontal).toString(), QStringLiteral("Title"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString());
    // The alignment role holds Qt flags, so each check tests one horizontal bit.
    EXPECT_TRUE(model.headerData(track, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter);
    EXPECT_TRUE(model.headerData(size, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_TRUE(model.headerData(title, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
}

TEST_F(FileListTest, ColumnLayoutSurvivesARestart)
{
    QHeaderView *header = list().horizontalHeader();
    // The user drags Title in front of the file name, widens the artist and shows Lyrics.
    header->moveSection(header->visualIndex(list().ColumnOfField(FieldTitle)), 1);
    header->resizeSection(list().ColumnOfField(FieldArtist), 133);
    // ToggleColumn returns true when it shows a column and false when it hides one.
    ASSERT_TRUE(list().ToggleColumn(FieldLyrics));
    const Layout before = shownLayout(list());
    ASSERT_EQ(before.fields.size(), kDefaultFields.size() + 1);
    EXPECT_EQ(before.fields.at(1), FieldTitle);
    EXPECT_EQ(before.fields.last(), FieldLyrics);
    // The header's layout reaches the settings only through this call, so it must come before
    // SaveFile.
    list().SaveColumnLayout();

    // What the program does at the end and at the next start: save the settings, read them back.
    const QString file = m_dir.path(QStringLiteral("Settings.dat"));
    ASSERT_TRUE(Settings::SaveFile(*m_root, file));
    // A fresh root loaded from the file, followed by rebuilding the list, stands in for a new
    // start.
    m_root = Settings::RootPtr(new Settings::CVarMap);
    ASSERT_TRUE(Settings::LoadFile(*m_root, file));
    restartList();
    const Layout after = shownLayout(list());
    EXPECT_EQ(after.fields, before.fields);
    EXPECT_EQ(after.widths, before.widths);
    EXPECT_EQ(after.widths.at(after.fields.indexOf(FieldArtist)), 133);

    // A second toggle takes the column away again.
    EXPECT_FALSE(list().ToggleColumn(FieldLyrics));
    EXPECT_EQ(list().ColumnOfField(FieldLyrics), -1);
}

TEST_F(FileListTest, StateColumnStaysFirstAndKeepsItsWidth)
{
    // The list is shown so the header has geometry for the simulated mouse events.
    list().show();
    QHeaderView *header = list().horizontalHeader();
    header->moveSection(0, 3);
    EXPECT_EQ(header->visualIndex(0), 0) << "the state column was moved";
    const int title = list().ColumnOfField(FieldTitle);
    header->moveSection(header->visualIndex(title), 0);
    EXPECT_EQ(header->visualIndex(0), 0) << "a column was moved in front of the state column";
    EXPECT_NE(header->visualIndex(title), 0);

    // Dragging the state column's right edge leaves it as it is.
    const int y = header->height() / 2;
    // The press lands on the last pixel of the state column, its resize edge, and the drag pulls
    // it out to x 80.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionSize(0) - 1, y));
    QTest::mouseMove(header->viewport(), QPoint(80, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(80, y));
    EXPECT_EQ(header->sectionSize(0), ColumnLayout::kStateWidth);
    // Other columns resize.
    const int nameEdge = header->sectionViewportPosition(2) + header->sectionSize(2) - 1;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(nameEdge, y));
    QTest::mouseMove(header->viewport(), QPoint(nameEdge + 40, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(nameEdge + 40, y));
    EXPECT_EQ(header->sectionSize(2), 240);
}
