#include "app/CdInfoService.h"

#include "HttpTestServer.h"
#include "MemoryCdDevice.h"
#include "TempDir.h"
#include "UserFolders.h"
#include "actions/QueueThread.h"
#include "app/FrameOnline.h"
#include "app/MainFrame.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "platform/browser/JavascriptMachine.h"
#include "platform/cdrom/CdDriveRegistry.h"
#include "settings/VarMap.h"
#include "web/BuiltInScripts.h"
#include "web/TagWebDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

// Waits, handling events, until `done` holds or five seconds passed.
template <class Done> bool waitFor(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

// Get CD Info through the frame, as the program wires it: the disc's ids from the drive's table of
// contents, the record from the first database (a script asking the local server), the listed
// tracks named on the UI thread, and the success text in the message pane.
TEST(CdInfoService, GetCdInfoNamesTheListedTracks)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    TestRoute record;
    record.body = "album: From Disc\ntracks: {\n1: {\ntitle: First\n}\n2: {\ntitle: Second\n}\n}\n";
    record.contentType = "text/plain";
    server.setRoute("/disc", record);
    TempDir dir;
    QFile script(fixturePath(QStringLiteral("web/cd.js")));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    dir.write(QStringLiteral("cd.js"), script.readAll().replace("%SERVER%", server.url(QString()).toUtf8()));
    // The lookup's own list holds the script alone: it is the first database.
    TagFromWeb::TagWebDbSourceList sources;
    ASSERT_TRUE(
        sources.RegisterScriptDbs(TagFromWeb::TagWebDbSource::ScriptFile, dir.path(QStringLiteral("cd.js"))));
    // The script asks the test server on 127.0.0.1, which lookup scripts reach only when allowed.
    Settings::Setting<bool> localTargets(TagFromWeb::kAllowLocalTargetsSetting, false);
    *localTargets = true;
    TagFromWeb::g_machineSetup.store(
        [](CJavascriptMachine::Limits &limits, platform::http::HttpOptions &) { limits.hostSpacingMs = 0; });

    auto state = std::make_shared<MemoryCdState>();
    state->toc.first = 1;
    state->toc.last = 2;
    state->toc.entries = {{0, 0, 1}, {0, 15000, 1}, {0, 30000, 1}};
    const QString root = QStringLiteral("/memory-cd-info");
    const char letter = cdrom::CdDriveRegistry::instance().add(
        root, [state] { return std::make_unique<MemoryCdDevice>(state); });
    ASSERT_NE(letter, 0);

    QList<CMediaFile *> tracks;
    for (int n = 1; n <= 2; ++n) {
        auto *file = new CMediaFile(root + QStringLiteral("/Track %1.cda").arg(n));
        file->AddHolder(CMediaFile::HolderList);
        file->SetCdTrack(n, 200);
        tracks << file;
    }

    UserFolders folders;
    Settings::RootPtr settings(new Settings::CVarMap);
    CQueueThread queue;
    {
        CMainFrame frame(settings, CMainFrame::Start::WithFolder);
        frame.setQueue(&queue);
        frame.hooks().listedFiles = [&tracks] { return tracks; };
        FrameOnline::install(frame, settings,
                             FrameOnline::Services{{}, CdInfoService::makeLookup(frame, &sources)});
        ASSERT_TRUE(frame.commands().isAvailable(32873));

        frame.ExecuteCommand(32873);
        EXPECT_TRUE(waitFor([&] { return tracks[1]->GetField(FieldTitle) == u"Second"; }));
        EXPECT_EQ(tracks[0]->GetField(FieldTitle), QStringLiteral("First"));
        EXPECT_EQ(tracks[0]->GetField(FieldAlbum), QStringLiteral("From Disc"));
        EXPECT_TRUE(waitFor([&] { return frame.statusMessage().currentId() == 139; }));
        EXPECT_EQ(server.hits("/disc"), 1);

        // The file list's automatic start goes to the same worker.
        CdInfoService::request(frame, root);
        EXPECT_TRUE(waitFor([&] { return server.hits("/disc") == 2; }));
        waitFor([&] { return frame.statusMessage().currentId() == 139; });
    }
    for (CMediaFile *file : tracks)
        file->RemoveHolder(CMediaFile::HolderList);
    TagFromWeb::g_machineSetup.store(nullptr);
    *localTargets = false;
}
