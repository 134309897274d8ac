// Presets applied in the running program reach its windows: a Set Attribute preset changes the
// tag editor's selection through the queue, and a Folder Bookmark lists its folder.
#include "app/AppPlintor.h"
#include "app/FramePanes.h"
#include "app/FramePresetPanels.h"
#include "app/MainFrame.h"

#include "TempDir.h"
#include "UserFolders.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "presets/PresetHost.h"
#include "settings/Preset.h"
#include "settings/VarMap.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/ViewFiles.h"
#include "QueueIdle.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Presets;

// Fixture that starts the real program with the file list panes and the preset panels installed,
// so a preset applied in a test reaches the live frame and its file list. Each test gets fresh
// empty settings and its own temporary folder.
class PresetHostTest : public testing::Test {
protected:
    // Registration comes first because the program being started runs presets through the queue. A
    // nonexistent start folder keeps the list empty until the test adds files, and any stop
    // message the program raises fails the test.
    void SetUp() override
    {
        // The queue runs presets through the presets layer, as the program's objects set up.
        Presets::RegisterQueueRunner();
        m_app = std::make_unique<CAppPlintor>(m_root);
        m_app->setPanesInstaller([this](CMainFrame &frame) {
            FramePanes::install(frame, m_root);
            FramePresetPanels::install(frame, m_root);
        });
        m_app->setStopMessage([](const QString &text) { ADD_FAILURE() << qPrintable(text); });
        ASSERT_TRUE(m_app->InitInstance(QStringLiteral("/nonexistent-start-folder")));
        m_frame = m_app->mainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_list = qobject_cast<CViewFiles *>(m_frame->pane(CMainFrame::Pane::FileList));
        ASSERT_NE(m_list, nullptr);
    }
    void TearDown() override
    {
        // Order matters: the frame is closed and the application destroyed before the queue runner
        // is unregistered. The preset host must be gone by then.
        m_app->ExitInstance();
        m_app.reset();
        Presets::UnregisterQueueRunner();
        EXPECT_EQ(Presets::GetHost(), nullptr) << "the host leaves with the frame";
    }
    // Polls for up to ten seconds until the list holds exactly `count` rows, since files are
    // listed asynchronously.
    bool listed(int count)
    {
        return QTest::qWaitFor([&] { return m_list->fileModel().rowCount() == count; }, 10000);
    }

    UserFolders m_folders;
    Settings::RootPtr m_root{new Settings::CVarMap};
    std::unique_ptr<CAppPlintor> m_app;
    CMainFrame *m_frame = nullptr;
    CViewFiles *m_list = nullptr;
    TempDir m_dir;
};

TEST_F(PresetHostTest, ASetAttributePresetChangesTheSelectedFiles)
{
    ASSERT_NE(Presets::GetHost(), nullptr);
    const QString a = m_dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("a.mp3"));
    const QString b = m_dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("b.mp3"));
    m_list->AddChosenPaths({a, b});
    ASSERT_TRUE(listed(2));
    m_list->selectionModel()->select(m_list->model()->index(0, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The row selection reaches the tag editor's hooks asynchronously, so the test waits until
    // exactly one file is selected there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->hooks().editorSelection().size() == 1; }, 10000));
    CMediaFile *chosen = m_frame->hooks().editorSelection().front();
    // The view's row 0 need not be the model's row 0, so the unselected file is whichever model
    // row is not `chosen`.
    CMediaFile *other = m_list->fileModel().fileAt(m_list->fileModel().fileAt(0) == chosen ? 1 : 0);
    const QString before = other->GetField(FieldTitle);

    // The expected title is "Host " followed by the file's name without its last suffix, so a.mp3
    // gives "Host a".
    const PPtr node = CreatePreset(TypeSetAttribute, 0, QStringLiteral("Host <fn>"), FieldTitle, "Title", "");
    node->Apply(node);
    // A zero wait checks whether the queue is idle right now; qWaitFor repeats that check for up
    // to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return waitForIdleQueue(CQueueThread::instance(), std::chrono::milliseconds(0)); }, 10000));
    // Lets events still posted after the queue went idle run before the fields are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen->GetField(FieldTitle),
              QStringLiteral("Host ") + QFileInfo(chosen->GetFilePath()).completeBaseName());
    EXPECT_EQ(other->GetField(FieldTitle), before) << "only the selection changes";
}

TEST_F(PresetHostTest, AFolderBookmarkListsItsFolder)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("album"));
    m_dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("album/1.mp3"));
    m_dir.copyFixture(QStringLiteral("tagged.flac"), QStringLiteral("album/2.flac"));
    // The bookmark's target is the album subfolder holding the two copied fixtures.
    const PPtr node =
        CreatePreset(TypeFolderBookmark, 0, m_dir.path(QStringLiteral("album")), 0, "Album", "");
    node->Apply(node);
    // Applying the bookmark lists the folder's two files.
    EXPECT_TRUE(listed(2));
}

} // namespace
