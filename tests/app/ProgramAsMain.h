#pragma once

#include "app/AppPlintor.h"
#include "app/MainFrame.h"
#include "app/ProgramObjects.h"
#include "app/ProgramRun.h"
#include "presets/PresetTrees.h"
#include "presets/builtin/BuiltInPresets.h"
#include "settings/VarMap.h"
#include "views/filelist/ViewFiles.h"

#include <gtest/gtest.h>

#include <memory>

// For tests that drive the real main window in-process: the program started and stopped by the
// run main() goes through (ProgramRun), over settings of the test's own.
class ProgramAsMainTest : public testing::Test {
protected:
    // The program's start as main() makes it, with `musicFolder` as the user's music folder and
    // `startFolder` as its command-line folder; then the window and its file list.
    void startAsMain(const QString &musicFolder,
                     const QString &startFolder = QStringLiteral("/nonexistent-start-folder"))
    {
        m_installersBefore = Presets::HasInstallers();
        ProgramRun::registerBuiltIns();
        m_run = std::make_unique<ProgramRun>(m_root, musicFolder);
        m_app = &m_run->app();
        m_app->setStopMessage([](const QString &text) { ADD_FAILURE() << qPrintable(text); });
        ASSERT_TRUE(m_run->open(startFolder));
        m_frame = m_app->mainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_list = qobject_cast<CViewFiles *>(m_frame->pane(CMainFrame::Pane::FileList));
        ASSERT_NE(m_list, nullptr);
    }
    // main()'s shutdown, without saving the test's settings.
    void stopAsMain()
    {
        if (m_run)
            m_run->close();
        m_run.reset();
        m_app = nullptr;
        m_frame = nullptr;
        m_list = nullptr;
        if (!m_installersBefore) {
            Presets::SetBuiltInInstaller(nullptr);
            Presets::SetFavoritesInstaller(nullptr);
        }
    }

    Settings::RootPtr m_root{new Settings::CVarMap};
    bool m_installersBefore = false;
    std::unique_ptr<ProgramRun> m_run;
    CAppPlintor *m_app = nullptr;
    CMainFrame *m_frame = nullptr;
    CViewFiles *m_list = nullptr;
};
