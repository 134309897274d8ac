#include "../ViewsTestSupport.h"

#include "fields/Fields.h"
#include "views/filelist/FileListModel.h"

#include <QTest>

namespace {

// Six listed files and an editor that receives the selection.
class SelectionTest : public FileListTest {
protected:
    SelectionTest()
    {
        for (const char *name : {"a", "b", "c", "d", "e", "f"})
            m_dir.copyFixture(QStringLiteral("tagged.mp3"),
                              QStringLiteral("%1.mp3").arg(QLatin1String(name)));
        EXPECT_TRUE(list().OpenFolder(m_dir.path(), false));
        list().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list()));
    }

    CMediaFile *file(int row) { return list().GetItemFile(row); }
    std::vector<CMediaFile *> files(std::initializer_list<int> rows)
    {
        std::vector<CMediaFile *> out;
        for (int row : rows)
            out.push_back(file(row));
        return out;
    }
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        const QRect cell = list().visualRect(list().fileModel().index(row, 2));
        QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    FakeEditor m_editor;
};

} // namespace

TEST_F(SelectionTest, TheSelectionReachesTheEditor)
{
    click(1);
    EXPECT_EQ(m_editor.selection(), files({1}));
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(m_editor.selection(), files({1, 2, 3}));
    click(2, Qt::ControlModifier);
    EXPECT_EQ(m_editor.selection(), files({1, 3}));
    click(5, Qt::ControlModifier);
    EXPECT_EQ(m_editor.selection(), files({1, 3, 5}));
    EXPECT_EQ(list().selectedFiles(), files({1, 3, 5}));
    for (CMediaFile *selected : m_editor.selection())
        EXPECT_TRUE(selected->IsHeldBy(CMediaFile::HolderEditor));

    // Rebuilding the columns keeps the selection without telling the editor again.
    const int adds = m_editor.adds;
    ASSERT_TRUE(list().ToggleColumn(FieldLyrics));
    EXPECT_EQ(m_editor.adds, adds);
    EXPECT_EQ(list().selectedFiles(), files({1, 3, 5}));
    EXPECT_TRUE(list().selectionModel()->isRowSelected(3, QModelIndex())) << "the new column is not selected";

    click(4);
    EXPECT_EQ(m_editor.selection(), files({4}));
    // Rows leaving the list leave the editor once.
    const int removes = m_editor.removes;
    list().RemoveSelectedFiles();
    EXPECT_EQ(m_editor.removes, removes + 1);
    EXPECT_TRUE(m_editor.selection().empty());
}

TEST_F(SelectionTest, SelectionCommands)
{
    list().SelectAll(false);
    EXPECT_EQ(m_editor.selectionCount(), 6);
    EXPECT_EQ(m_editor.selection().front(), file(0)) << "row 0 is selected first";
    EXPECT_EQ(list().currentIndex().row(), 0);

    list().SelectOnly(2);
    EXPECT_EQ(m_editor.selection(), files({2}));
    EXPECT_EQ(list().currentIndex().row(), 2);

    list().SelectAll(true);
    EXPECT_EQ(list().selectedFiles(), files({0, 1, 3, 4, 5}));
    EXPECT_EQ(m_editor.selectionCount(), 5);

    list().SelectOnly(-1);
    EXPECT_TRUE(list().selectedFiles().empty());
    EXPECT_EQ(m_editor.selectionCount(), 0);
}

TEST_F(SelectionTest, SelectTheRowsOfAValue)
{
    ASSERT_TRUE(file(0)->SetField(FieldGenre, QStringLiteral("Rock")));
    ASSERT_TRUE(file(2)->SetField(FieldGenre, QStringLiteral("rock")));
    ASSERT_TRUE(file(3)->SetField(FieldGenre, QStringLiteral("Polka Test")));
    struct Case {
        const char *name;
        std::vector<int> before;
        int field;
        QString value;
        int mode;
        std::vector<int> after;
    };
    const QString stateOfModified = QString::number(file(0)->GetIconIndex(0));
    const QString features = file(1)->GetFeaturesText();
    ASSERT_FALSE(features.isEmpty());
    const Case cases[] = {
        {"mode 0 selects the matches only, ignoring case",
         {1, 5},
         FieldGenre,
         QStringLiteral("ROCK"),
         0,
         {0, 2}},
        {"mode 1 adds the matches", {5}, FieldGenre, QStringLiteral("rock"), 1, {0, 2, 5}},
        {"mode -1 deselects the matches", {0, 2, 3}, FieldGenre, QStringLiteral("Rock"), -1, {3}},
        {"the state column compares the icon number", {}, 0, stateOfModified, 0, {0, 2, 3}},
        {"Features match any of the letters",
         {},
         FieldFeatures,
         "Z" + features.right(1),
         0,
         {0, 1, 2, 3, 4, 5}},
        {"Features without a common letter", {1}, FieldFeatures, QStringLiteral("ZW"), 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        list().SelectOnly(-1);
        for (int row : c.before)
            list().selectionModel()->select(list().fileModel().index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list().SelectSameValue(c.field, c.value, c.mode);
        std::vector<CMediaFile *> expected;
        for (int row : c.after)
            expected.push_back(file(row));
        EXPECT_EQ(list().selectedFiles(), expected);
        EXPECT_EQ(m_editor.selectionCount(), int(expected.size()));
    }
    for (int row : {0, 2, 3})
        file(row)->RevertField(FieldGenre);
}
