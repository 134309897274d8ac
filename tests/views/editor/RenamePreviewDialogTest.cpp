// The rename preview dialog over many files: rows computed only as they come into view, and the
// size, path choice and column widths kept by OK but not by Cancel.
#include "OperationFakes.h"
#include "TempDir.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "views/editor/DlgPreviewRename.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Registered files of paths that need not exist: the preview reads only their paths.
class PreviewFiles : public testing::Test {
protected:
    // The dialog's list and its "Show complete paths" box, as the user finds them.
    static QTableView *listOf(const CDlgPreviewRename &dialog)
    {
        return dialog.findChild<QTableView *>(QStringLiteral("PreviewList"));
    }
    static QCheckBox *completePathsOf(const CDlgPreviewRename &dialog)
    {
        return dialog.findChild<QCheckBox *>(QStringLiteral("ShowCompletePaths"));
    }

    void make(int count)
    {
        for (int i = 0; i < count; ++i)
            m_files.push_back(CMediaFileMap::instance().GetOrCreate(
                m_dir.path(QStringLiteral("album/%1.mp3").arg(i, 4, 10, QLatin1Char('0')))));
    }
    ~PreviewFiles() override
    {
        for (CMediaFile *file : m_files)
            CMediaFileMap::instance().RemoveFile(file);
    }

    TempDir m_dir;
    Settings::RootPtr m_root{new Settings::CVarMap};
    std::vector<CMediaFile *> m_files;
};

TEST_F(PreviewFiles, RowsAreComputedAsTheyComeIntoView)
{
    make(2000);
    // Each row computed renders "<selorder>" once, which asks the views.
    ViewsStandIn standIn;
    CDlgPreviewRename dialog(QStringLiteral("../moved/<fn> x<selorder>"), m_files, nullptr, m_root);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(50);
    QTableView *list = listOf(dialog);
    ASSERT_NE(list, nullptr);
    QAbstractItemModel *model = list->model();
    EXPECT_EQ(model->rowCount(), 2000);
    EXPECT_GT(standIn.views.ordersAsked(), 0);
    EXPECT_LT(standIn.views.ordersAsked(), 200) << "only the rows in view";
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("album/0000.mp3"));
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(),
              QStringLiteral("moved/0000 x0.mp3"));
    completePathsOf(dialog)->setChecked(true);
    EXPECT_EQ(model->data(model->index(1999, 1), Qt::DisplayRole).toString(),
              m_dir.path(QStringLiteral("moved/1999 x0.mp3")));
}

TEST_F(PreviewFiles, OkKeepsTheLayoutAndCancelKeepsNothing)
{
    make(3);
    {
        CDlgPreviewRename dialog(QStringLiteral("<fn>"), m_files, nullptr, m_root);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_TRUE(listOf(dialog) && completePathsOf(dialog));
        EXPECT_EQ(listOf(dialog)->columnWidth(0), 330) << "the default width";
        listOf(dialog)->setColumnWidth(0, 120);
        listOf(dialog)->setColumnWidth(1, 250);
        completePathsOf(dialog)->setChecked(true);
        dialog.resize(dialog.width() + 40, dialog.height() + 30);
        dialog.accept();
    }
    const Settings::Size stored = *m_root->GetById<Settings::Size>(80001);
    {
        CDlgPreviewRename dialog(QStringLiteral("<fn>"), m_files, nullptr, m_root);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_TRUE(listOf(dialog) && completePathsOf(dialog));
        EXPECT_EQ(listOf(dialog)->columnWidth(0), 120);
        EXPECT_EQ(listOf(dialog)->columnWidth(1), 250);
        EXPECT_TRUE(completePathsOf(dialog)->isChecked());
        EXPECT_EQ(dialog.size(), QSize(stored.cx, stored.cy));
        listOf(dialog)->setColumnWidth(0, 99);
        completePathsOf(dialog)->setChecked(false);
        dialog.reject();
    }
    EXPECT_EQ(*m_root->GetById<int>(80003), 120) << "Cancel keeps nothing";
    EXPECT_TRUE(*m_root->GetById<bool>(80002));
}

} // namespace
