#pragma once

#include "app/AppPlintor.h"
#include "app/MainFrame.h"
#include "app/ProgramObjects.h"
#include "app/ProgramStart.h"
#include "app/SettingDefaults.h"
#include "fields/Fields.h"
#include "presets/PresetTrees.h"
#include "presets/builtin/BuiltInPresets.h"
#include "settings/VarMap.h"
#include "transcoding/Converter.h"
#include "views/filelist/ViewFiles.h"

#include <gtest/gtest.h>

#include <memory>

// For tests that drive the real main window in-process: the program built in main()'s order and
// taken down in main()'s shutdown order.
class ProgramAsMainTest : public testing::Test {
protected:
    // Keywords, built-in presets, settings with their defaults, the program-wide objects, the
    // start-up registrations, the application object; then the window and its file list. The
    // program is started with `startFolder` as its command-line folder.
    void startAsMain(const QString &musicFolder,
                     const QString &startFolder = QStringLiteral("/nonexistent-start-folder"))
    {
        m_installersBefore = Presets::HasInstallers();
        RegisterFieldKeywords();
        Presets::RegisterBuiltInPresets();
        SettingDefaults::Apply(m_root, musicFolder);
        m_objects = std::make_unique<ProgramObjects>(m_root);
        m_start = std::make_unique<ProgramStart>(m_root, *m_objects);
        m_app = std::make_unique<CAppPlintor>(m_root);
        m_start->attach(*m_app);
        m_app->setStopMessage([](const QString &text) { ADD_FAILURE() << qPrintable(text); });
        ASSERT_TRUE(m_app->InitInstance(startFolder));
        m_frame = m_app->mainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_list = qobject_cast<CViewFiles *>(m_frame->pane(CMainFrame::Pane::FileList));
        ASSERT_NE(m_list, nullptr);
    }
    void stopAsMain()
    {
        Transcoding::CancelAndWaitForConversions();
        if (m_app)
            m_app->ExitInstance();
        if (m_objects)
            m_objects->stopWorkers();
        m_app.reset();
        m_start.reset();
        m_objects.reset();
        if (!m_installersBefore) {
            Presets::SetBuiltInInstaller(nullptr);
            Presets::SetFavoritesInstaller(nullptr);
        }
    }

    Settings::RootPtr m_root{new Settings::CVarMap};
    bool m_installersBefore = false;
    std::unique_ptr<ProgramObjects> m_objects;
    std::unique_ptr<ProgramStart> m_start;
    std::unique_ptr<CAppPlintor> m_app;
    CMainFrame *m_frame = nullptr;
    CViewFiles *m_list = nullptr;
};
