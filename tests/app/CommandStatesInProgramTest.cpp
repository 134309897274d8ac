// The main window built as main() builds it, in the states a display test cannot make: an audio
// CD's tracks listed (from a CD drive in memory) and a rip under way. Its actions are checked
// against the commands' enabling table; no command the table enables may be disabled there.
#include "app/AppPlintor.h"
#include "app/CommandTable.h"
#include "app/MainFrame.h"
#include "app/ProgramObjects.h"
#include "app/ProgramStart.h"
#include "app/SettingDefaults.h"

#include "CommandStateTable.h"
#include "MemoryCdDevice.h"
#include "ProgramAsMain.h"
#include "TempDir.h"
#include "UserFolders.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "platform/cdrom/CdDriveRegistry.h"
#include "presets/PresetTrees.h"
#include "presets/builtin/BuiltInPresets.h"
#include "settings/VarMap.h"
#include "transcoding/Converter.h"
#include "transcoding/ui/DlgConvertEncoder.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/ViewFiles.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace CommandStateTable;

namespace {

class CommandStatesInProgram : public ProgramAsMainTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startAsMain(m_music.path()));

        // A disc of two audio tracks, ten seconds each, in a drive of its own.
        m_disc->toc = makeToc(1, {0, 750, 1500});
        m_drive = cdrom::CdDriveRegistry::instance().add(
            m_driveRoot, [disc = m_disc] { return std::make_unique<MemoryCdDevice>(disc); });
        ASSERT_NE(m_drive, 0);
    }
    void TearDown() override
    {
        m_disc->letGo();
        Transcoding::CancelAndWaitForConversions();
        stopAsMain();
    }

    // The window's commands as the frame's refresh leaves them.
    void expectStates(const ListState &state)
    {
        SCOPED_TRACE(state.name);
        m_frame->updateCommandStates();
        std::map<uint32_t, Seen> seen;
        for (uint32_t id : CommandTable::dispatchIds())
            if (QAction *action = m_frame->commandAction(id))
                seen[id] = {action->isEnabled(), action->text()};
        ASSERT_GT(seen.size(), 50u);
        const QStringList wrong = differences(seen, state);
        EXPECT_TRUE(wrong.isEmpty()) << qPrintable(wrong.join(QLatin1Char('\n')));
    }
    bool selectionIs(int count)
    {
        return QTest::qWaitFor([&] { return m_frame->hooks().editorSelection().size() == count; }, 10000);
    }

    UserFolders m_folders;
    TempDir m_music;
    std::shared_ptr<MemoryCdState> m_disc = std::make_shared<MemoryCdState>();
    const QString m_driveRoot = QStringLiteral("/dev/plintor-memory-cd");
    char m_drive = 0;
};

TEST_F(CommandStatesInProgram, ACdsTracksListedAndARipUnderWay)
{
    ASSERT_TRUE(m_list->OpenFolder(m_driveRoot, false));
    ASSERT_EQ(m_list->fileModel().rowCount(), 2);
    ASSERT_TRUE(m_list->GetItemFile(0)->HasFlag(CMediaFile::FlagCdTrack));
    expectStates({"CD tracks listed, none selected", 0, 2, 1});
    m_list->SelectOnly(0);
    ASSERT_TRUE(selectionIs(1));
    expectStates({"one CD track selected", 1, 2, 1});
    m_list->SelectAll(false);
    ASSERT_TRUE(selectionIs(2));
    expectStates({"CD tracks selected", 2, 2, 1});

    // Rip CD Tracks, OK: the rip starts and stays at its first read of the disc.
    m_disc->hold();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&poll] {
        if (auto *dialog = qobject_cast<Transcoding::CDlgConvertEncoder *>(QApplication::activeModalWidget())) {
            poll.stop();
            dialog->accept();
        }
    });
    poll.start();
    m_frame->ExecuteCommand(32872);
    poll.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_disc->waitingReads() > 0; }, 10000)) << "the rip did not start";
    ASSERT_TRUE(Transcoding::IsConverting());
    ASSERT_TRUE(selectionIs(2));
    expectStates({"ripping, the tracks selected", 2, 2, 1});
    m_list->SelectOnly(1);
    ASSERT_TRUE(selectionIs(1));
    expectStates({"ripping, one track selected", 1, 2, 1});
    EXPECT_TRUE(Transcoding::IsConverting());

    m_disc->letGo();
    Transcoding::WaitForConversions();
    EXPECT_FALSE(Transcoding::IsConverting());
}

} // namespace
