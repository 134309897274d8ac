#include "FrameOnline.h"

#include "AboutDialog.h"
#include "CommandTable.h"
#include "MainFrame.h"
#include "OnlineSync.h"
#include "UpdateCheck.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/WebLookups.h"
#include "settings/CommandIds.h"
#include "settings/SettingsFile.h"
#include "uikit/XInfoTip.h"

#include "uikit/DesktopOpener.h"
#include <QUrl>

namespace FrameOnline {

namespace {

QMessageBox::StandardButton showBox(QWidget *owner, QMessageBox::Icon icon, const QString &title,
                                    const QString &text, QMessageBox::StandardButtons buttons)
{
    // Texts from the server are shown as they are, never as markup.
    QMessageBox box(icon, title, text, buttons, owner);
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}

// Returns at once: the browser is started on a worker.
bool openUrl(const QString &url)
{
    const QUrl address(url, QUrl::StrictMode);
    DesktopOpener::open(address, nullptr, [url](bool opened) {
        if (!opened)
            qWarning("cannot open %s in the browser", qPrintable(url));
    });
    return address.isValid();
}

} // namespace

void install(CMainFrame &frame, const Settings::RootPtr &settings, Services services)
{
    CommandRouter &router = frame.commands();
    // Read at each use: a site set or changed in Options counts as soon as the dialog closes.
    const MakerSite::Address base = MakerSite::address(settings);
    // The web services are judged down for one run only.
    g_bWebServicesDown = false;

    auto *update = new UpdateCheck(
        base, services.fetch,
        [&frame](QMessageBox::Icon icon, const QString &title, const QString &text,
                 QMessageBox::StandardButtons buttons) { return showBox(&frame, icon, title, text, buttons); },
        openUrl, &frame);
    router.setHandler(Cmd::CheckForUpdates, [update](uint32_t) { update->CheckForUpdates(); });

    // The maker's pages, when a site is set.
    const std::pair<uint32_t, const char *> pages[] = {
        {Cmd::VisitHomePage, ""}, {Cmd::OnlineFaq, "faq"}, {Cmd::OnlineTutorials, "tutorials"}};
    for (const auto &[id, page] : pages) {
        router.setHandler(
            id,
            [base, page = QLatin1String(page)](uint32_t) {
                const QString site = base();
                if (!site.isEmpty())
                    openUrl(site + page);
            },
            [base] { return !base().isEmpty(); });
    }

    router.setHandler(CommandTable::kAppAbout, [&frame](uint32_t) {
        CAbout about(&frame, true);
        about.exec();
    });

    // The synchronisation is decided at start (greeting and schedule with it): with no site set
    // then, there is none this run. It reads the site again when it runs.
    if (!base().isEmpty() && services.fetch) {
        OnlineSync::Hooks hooks;
        hooks.fetch = services.fetch;
        hooks.balloon = [&frame](const QString &text, int key) {
            frame.infoTip()->Show(MiscMFC::InfoTipRequest(key, text, MiscMFC::TipParentCorner, 15000));
        };
        hooks.saveSettings = [settings] { return Settings::SaveFile(*settings); };
        auto *sync = new OnlineSync(settings, base, hooks, &frame);
        frame.setOnlineSync([sync] { sync->start(); });
    }

    auto *cdInfo = new CdInfoLookup(
        services.lookupCd,
        CdInfoLookup::Hooks{
            [&frame](unsigned id, bool sticky) { frame.SetStatusText(id, sticky); },
            [&frame] {
                return CdInfoLookup::Status{frame.statusMessage().currentId(), frame.statusMessage().isSticky()};
            },
            [&frame](unsigned id) { frame.ReportError(id); }},
        &frame);
    router.setHandler(
        Cmd::GetCdInfo,
        [&frame, cdInfo](uint32_t) {
            std::vector<CdInfoLookup::Row> rows;
            if (frame.hooks().listedFiles) {
                for (CMediaFile *file : frame.hooks().listedFiles())
                    rows.push_back({file->HasFlag(CMediaFile::FlagCdTrack), file->GetField(FieldLocation)});
            }
            if (const std::optional<QString> drive = CdInfoLookup::pickDrive(rows))
                cdInfo->request(*drive);
            else
                showBox(&frame, QMessageBox::NoIcon, QStringLiteral("Plintor"), CdInfoLookup::noCdText(),
                        QMessageBox::Ok);
        },
        [has = bool(services.lookupCd)] { return has; });
}

} // namespace FrameOnline
