// The change preview inside a real file list: what the model shows and how it is coloured, the
// frame's menu hover, and the in-place edit of a selected row.
#include "ListGestureFixture.h"
#include "presets/ChangePreview.h"
#include "views/shared/CellStyle.h"
#include "views/filelist/FileListModel.h"

#include <QLineEdit>

namespace {

// Adds two readers to the gesture fixture: the text the model shows for a cell, and whether that
// cell is flagged as previewed.
class ListPreviewTest : public ListGestureTest {
protected:
    void SetUp() override
    {
        ListGestureTest::SetUp();
        // Both timer callbacks do nothing, so the preview never advances by itself and each test
        // moves it on by calling OnTimer.
        list().changePreview().setTimerDriver([](int) {}, [] {});
    }
    QString shown(int row, int column)
    {
        // During a preview this is the previewed value, not the file's stored field.
        return list().fileModel().data(list().fileModel().index(row, column)).toString();
    }
    bool marked(int row, int column)
    {
        return list()
            .fileModel()
            .data(list().fileModel().index(row, column), FileListModel::PreviewRole)
            .toBool();
    }
};

TEST_F(ListPreviewTest, HoveredPresetShowsInTheSelectedRows)
{
    listFive();
    selectRows({0, 2});
    EXPECT_EQ(OperationServices::changePreview(), &list().changePreview());
    CChangePreview &preview = list().changePreview();
    // The preset writes "<artist>?" into the title, so selected row 0 shows "Artist 0?",
    // unselected row 1 keeps "Title 1", and the artist column stays unmarked.
    preview.HoverPreset(
        Presets::CreatePreset(Presets::TypeSetAttribute, 0, QStringLiteral("<artist>?"), FieldTitle, {}, {}),
        QRect());
    preview.OnTimer();
    EXPECT_EQ(shown(0, kTitleColumn), QStringLiteral("Artist 0?"));
    EXPECT_TRUE(marked(0, kTitleColumn));
    EXPECT_EQ(shown(1, kTitleColumn), QStringLiteral("Title 1"));
    EXPECT_FALSE(marked(1, kTitleColumn));
    EXPECT_FALSE(marked(0, kArtistColumn));
    // Marked cells are drawn in the preview colour.
    CellStyle::Input in;
    in.previewed = true;
    EXPECT_EQ(CellStyle::cellColors(in).text, Misc::Rgb(240, 64, 64));

    // Stopping puts back the shown values, and the file reports no change: the preview never wrote
    // the field.
    preview.Stop();
    EXPECT_EQ(shown(0, kTitleColumn), QStringLiteral("Title 0"));
    EXPECT_FALSE(marked(0, kTitleColumn));
    EXPECT_FALSE(file(0)->IsFieldChanged(FieldTitle));
}

TEST_F(ListPreviewTest, InPlaceEditOfASelectedRowPreviewsEverySelectedFile)
{
    listFive();
    selectRows({1, 3});
    CChangePreview &preview = list().changePreview();
    ASSERT_TRUE(list().EditCell(1, kTitleColumn, 0, QStringLiteral("\n")));
    QLineEdit *edit = cellEditor();
    ASSERT_TRUE(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("<artist>!"));
    // Two ticks are run before row 3, the other selected row, is checked for the typed text
    // expanded with its own artist.
    preview.OnTimer();
    preview.OnTimer();
    EXPECT_EQ(shown(3, kTitleColumn), QStringLiteral("Artist 3!"));
    EXPECT_FALSE(marked(2, kTitleColumn));
    // Escape cancels the edit and takes the preview off both selected rows.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(marked(1, kTitleColumn));
    EXPECT_FALSE(marked(3, kTitleColumn));
    EXPECT_EQ(shown(3, kTitleColumn), QStringLiteral("Title 3"));

    // An unselected row's edit writes that file alone: no preview.
    ASSERT_TRUE(list().EditCell(0, kTitleColumn, 0, QStringLiteral("\n")));
    QLineEdit *single = cellEditor();
    ASSERT_TRUE(single);
    single->selectAll();
    QTest::keyClicks(single, QStringLiteral("<artist>!"));
    preview.OnTimer();
    preview.OnTimer();
    // Row 0 is outside the selection {1, 3}, so even after two ticks no row is marked.
    for (int row : {0, 1, 3})
        EXPECT_FALSE(marked(row, kTitleColumn)) << "row " << row;
    EXPECT_EQ(shown(3, kTitleColumn), QStringLiteral("Title 3"));
    QTest::keyClick(single, Qt::Key_Escape);
}

} // namespace
