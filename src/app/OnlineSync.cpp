/*
 * Carries out the online synchronisation as two halves: `start` builds the request on the UI
 * thread and hands the download to a worker thread, and `apply` runs back on the UI thread with
 * whatever arrived. The worker touches no settings; it only fetches the body and posts it, with
 * the same request key, to `apply`. `apply` reads the reply, stores the definitions, updates the
 * failure record, may warn, and saves the settings. `stop` raises the abort flag and joins the
 * worker, and the destructor calls it, so the thread never outlives the object.
 */
#include "OnlineSync.h"

#include "media/StringTable.h"
#include "platform/threads/HandOff.h"
#include "settings/SettingIds.h"

#include <QDateTime>
#include <QRandomGenerator>

OnlineSync::OnlineSync(Settings::RootPtr settings, MakerSite::Address base, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_base(std::move(base))
    , m_hooks(std::move(hooks))
{
    // Missing clock and key hooks get real defaults, so only tests need to set them.
    if (!m_hooks.now)
        m_hooks.now = [] { return uint64_t(QDateTime::currentSecsSinceEpoch()); };
    if (!m_hooks.requestKey)
        m_hooks.requestKey = [] { return OnlineProtocol::makeRequestKey(*QRandomGenerator::system()); };
}

OnlineSync::~OnlineSync()
{
    // Joining here keeps the worker from running against a destroyed object.
    stop();
}

void OnlineSync::stop()
{
    // Set before the join so that a worker still inside `fetch` skips posting its result.
    m_abort = true;
    if (m_worker.joinable())
        m_worker.join();
}

void OnlineSync::start()
{
    // With no site set the synchronisation neither runs nor counts a failure.
    const QString base = m_base ? m_base() : QString();
    // Returning before `m_started` is set means a start without a site or fetcher leaves a later
    // `start` free to run.
    if (m_started || base.isEmpty() || !m_hooks.fetch)
        return;
    m_started = true;
    // The versions are read here on the UI thread so that the worker never reads the settings.
    Settings::Setting<int32_t> lyricsVersion{SettingIds::LyricsScriptVersion};
    Settings::Setting<int32_t> scriptsVersion{SettingIds::LookupScriptVersion};
    lyricsVersion.Bind(m_settings);
    scriptsVersion.Bind(m_settings);
    // The key goes both into the request and into the posted call, because `readSyncReply` can
    // unscramble the reply only with the key that made the request.
    const OnlineProtocol::RequestKey key = m_hooks.requestKey();
    const QString url = OnlineProtocol::syncUrl(base, key, *lyricsVersion, *scriptsVersion);
    m_worker = std::thread([this, url, key] {
        std::optional<QByteArray> body = m_hooks.fetch(url, m_abort);
        // After `stop` the body is dropped, so nothing is posted to an object being torn down.
        if (m_abort)
            return;
        QMetaObject::invokeMethod(this, platform::handOff([this, body = std::move(body), key]() mutable {
                                      apply(std::move(body), key);
                                  }),
                                  Qt::QueuedConnection);
    });
}

void OnlineSync::apply(std::optional<QByteArray> body, OnlineProtocol::RequestKey key)
{
    using namespace OnlineProtocol;
    Settings::Setting<uint64_t> lastSuccess{SettingIds::LastSync};
    Settings::Setting<int32_t> failures{SettingIds::SyncFailures};
    Settings::Setting<uint64_t> firstFailure{SettingIds::FirstSyncFailure};
    // Both are `Setting<uint64_t>`, so one pointer list binds them; `failures` has a different
    // type and is bound on its own.
    for (auto *handle : {&lastSuccess, &firstFailure})
        handle->Bind(m_settings);
    failures.Bind(m_settings);

    SyncState state{*lastSuccess, *failures, *firstFailure};
    SyncOutcome outcome = SyncOutcome::DownloadFailed;
    std::optional<SyncReply> reply;
    // No body or an empty body counts as a failed download; a body that `readSyncReply` rejects
    // (wrong key) counts as a bad reply; otherwise success.
    if (body && !body->isEmpty()) {
        reply = readSyncReply(*body, key);
        outcome = reply ? SyncOutcome::Success : SyncOutcome::BadReply;
    }
    if (reply) {
        if (!reply->newVersion.isEmpty() && m_hooks.balloon)
            m_hooks.balloon(reply->newVersion, kNewVersionKey);
        // Only a definition present in the reply overwrites its version and text setting pair; an
        // absent one keeps the stored pair.
        const auto store = [this](const std::optional<Definition> &definition, unsigned versionId, unsigned textId) {
            if (!definition)
                return;
            Settings::Setting<int32_t> version{versionId};
            Settings::Setting<QString> text{textId};
            version.Bind(m_settings);
            text.Bind(m_settings);
            *version = definition->version;
            *text = definition->text;
        };
        store(reply->lyrics, 70002, 70003);
        store(reply->scripts, 70004, 70005);
    }
    // The state is copied out, updated by `applySyncOutcome`, and written back whatever the
    // outcome, so a success also resets the failure record.
    const bool warn = applySyncOutcome(state, outcome, m_hooks.now());
    *lastSuccess = state.lastSuccess;
    *failures = state.failures;
    *firstFailure = state.firstFailure;
    if (warn) {
        g_bWebServicesDown = true;
        if (m_hooks.balloon)
            m_hooks.balloon(Strings::text(kServicesDownText), kServicesDownText);
    }
    // A failed save is only logged: the outcome is already applied in memory and `finished` is
    // still emitted.
    if (m_hooks.saveSettings && !m_hooks.saveSettings())
        qWarning("cannot save the settings after the online synchronisation");
    emit finished(warn);
}
