// The rename preview dialog over many files: rows computed only as they come into view, and the
// size, path choice and column widths kept by OK but not by Cancel.
#include "TempDir.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "views/editor/DlgPreviewRename.h"
#include "views/editor/RenamePreviewModel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Registered files of paths that need not exist: the preview reads only their paths.
class PreviewFiles : public testing::Test {
protected:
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
    CDlgPreviewRename dialog(QStringLiteral("../moved/<fn> x"), m_files, nullptr, m_root);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(50);
    RenamePreviewModel *model = dialog.model();
    EXPECT_EQ(model->rowCount(), 2000);
    EXPECT_GT(model->computedRows(), 0);
    EXPECT_LT(model->computedRows(), 200) << "only the rows in view";
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("album/0000.mp3"));
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(),
              QStringLiteral("moved/0000 x.mp3"));
    dialog.completePathsBox()->setChecked(true);
    EXPECT_EQ(model->data(model->index(1999, 1), Qt::DisplayRole).toString(),
              m_dir.path(QStringLiteral("moved/1999 x.mp3")));
}

TEST_F(PreviewFiles, OkKeepsTheLayoutAndCancelKeepsNothing)
{
    make(3);
    {
        CDlgPreviewRename dialog(QStringLiteral("<fn>"), m_files, nullptr, m_root);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.list()->columnWidth(0), 330) << "the default width";
        dialog.list()->setColumnWidth(0, 120);
        dialog.list()->setColumnWidth(1, 250);
        dialog.completePathsBox()->setChecked(true);
        dialog.resize(dialog.width() + 40, dialog.height() + 30);
        dialog.accept();
    }
    const Settings::Size stored = *m_root->GetById<Settings::Size>(80001);
    {
        CDlgPreviewRename dialog(QStringLiteral("<fn>"), m_files, nullptr, m_root);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.list()->columnWidth(0), 120);
        EXPECT_EQ(dialog.list()->columnWidth(1), 250);
        EXPECT_TRUE(dialog.completePathsBox()->isChecked());
        EXPECT_EQ(dialog.size(), QSize(stored.cx, stored.cy));
        dialog.list()->setColumnWidth(0, 99);
        dialog.completePathsBox()->setChecked(false);
        dialog.reject();
    }
    EXPECT_EQ(*m_root->GetById<int>(80003), 120) << "Cancel keeps nothing";
    EXPECT_TRUE(*m_root->GetById<bool>(80002));
}

} // namespace
