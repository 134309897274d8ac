#include "platform/browser/ScriptNetwork.h"

#include "platform/browser/MachineSettings.h"
#include "platform/http/HttpDownload.h"
#include "platform/http/UserAgents.h"

#include <algorithm>

using namespace platform::http;

namespace platform::browser {
namespace {

constexpr int kNavigationFailed = ResultCode::kNavigationFailed;

QString failureText(const FetchResult &result)
{
    switch (result.outcome) {
    case FetchOutcome::Ok:
        return {};
    case FetchOutcome::BadUrl:
        return QStringLiteral("not a web address");
    case FetchOutcome::RefusedRedirect:
        return QStringLiteral("refused: a redirect off the web or from https to http");
    case FetchOutcome::RefusedTarget:
        // Where a name leads here, and whether it leads anywhere, is not the script's to know: a
        // script that could tell would try the likely names of the user's own network and send
        // those that exist to its server. The user's message keeps the reason.
        return result.refusedLocal || result.refusedUnresolved
                   ? QStringLiteral("the server could not be reached")
                   : QStringLiteral("refused: ") + result.refusal;
    case FetchOutcome::TooManyRedirects:
        return QStringLiteral("too many redirects");
    case FetchOutcome::BadStatus:
        return QStringLiteral("the server answered %1").arg(result.status);
    case FetchOutcome::TooLarge:
        return QStringLiteral("the answer is too large");
    case FetchOutcome::TimedOut:
        return QStringLiteral("timed out");
    case FetchOutcome::NetworkError:
        return result.proxyRefused ? QStringLiteral("the proxy refused the request")
                                   : QStringLiteral("the server could not be reached");
    case FetchOutcome::Aborted:
        return QStringLiteral("abandoned");
    }
    return QStringLiteral("failed");
}

} // namespace

ScriptNetwork::ScriptNetwork(int hostSpacingMs, Clock &clock, MachineSettings &settings)
    : m_clock(clock)
    , m_settings(settings)
    , m_schedule(hostSpacingMs)
{}

HttpOptions ScriptNetwork::httpOptions() const
{
    HttpOptions options = m_settings.http;
    options.abort = m_stop;
    return options;
}

PageFetch ScriptNetwork::fetchPage(const QString &url, int64_t deadlineMs, int pageTimeoutMs)
{
    PageFetch page;
    if (!isWebUrl(url)) {
        page.error = QStringLiteral("%1 cannot load '%2': pages come over http or https only\n")
                         .arg(kNavigationFailed)
                         .arg(url);
        return page;
    }
    FetchRequest request;
    request.url = url;
    request.agent = defaultAgent();
    request.extraHeaders = {"Pragma: no-cache", "Cache-Control: no-cache"};
    request.options = httpOptions();
    const int64_t now = steadyNowMs();
    const int64_t end =
        std::min<int64_t>(deadlineMs != 0 ? deadlineMs : now + pageTimeoutMs, now + pageTimeoutMs);
    if (end - now <= 0) {
        page.error =
            QStringLiteral("%1 cannot load '%2': the call's time ran out\n").arg(kNavigationFailed).arg(url);
        return page;
    }
    request.options.totalTimeoutMs = int(std::min<int64_t>(request.options.totalTimeoutMs, end - now));
    // The script's own first page may be on the user's network (a local service); it decides
    // for the machine's later requests.
    request.options.reach = m_settings.firstPageLoaded ? m_settings.reach() : Reach::LocalToo;
    FetchResult fetched = fetchUrl(request);
    if (!fetched.isOk()) {
        page.error = QStringLiteral("%1 %2\n").arg(kNavigationFailed).arg(fetched.error);
        return page;
    }
    if (!m_settings.firstPageLoaded) {
        m_settings.firstPageLoaded = true;
        m_settings.firstPageLocal = fetched.reachedLocal;
    }
    page.ok = true;
    page.bytes = std::move(fetched.body);
    page.contentType = fetched.contentType;
    page.finalUrl = fetched.finalUrl;
    page.agent = request.agent;
    return page;
}

DownloadAnswer ScriptNetwork::download(const QString &url, int64_t deadlineMs)
{
    DownloadAnswer answer;
    // Scripts reach the web and nothing else: no file, data, ftp or script addresses.
    if (!isWebUrl(url)) {
        FetchResult refused;
        refused.outcome = FetchOutcome::BadUrl;
        answer.lastError = failureText(refused);
        return answer;
    }
    const int64_t wait = m_schedule.reserve(hostOfUrl(url), m_clock);
    HttpOptions options = httpOptions();
    options.reach = m_settings.reach();
    // The spacing holds at the service too: each request goes out once its connection is ready,
    // and the next no sooner than the spacing after this one's answer began.
    options.beforeSend = [this](const QString &host, const QString &address) {
        m_schedule.waitToSend(host, m_clock, address);
    };
    options.answerBegan = [this](const QString &host, const QString &address) {
        m_schedule.answerBegan(host, m_clock, address);
    };
    if (deadlineMs != 0) {
        // The script's own time-out bounds the wait for the host's turn and the transfer.
        const int64_t left = deadlineMs - steadyClock().nowMs() - wait;
        if (left <= 0) {
            answer.kind = DownloadAnswer::Kind::OutOfTime;
            return answer;
        }
        options.totalTimeoutMs = int(std::min<int64_t>(options.totalTimeoutMs, left));
    }
    if (wait > 0)
        m_clock.sleepMs(wait);
    QString agent = m_settings.agentForUrl(url);
    if (agent.startsWith(u'%'))
        agent = nextTableAgent();
    else if (agent.isNull())
        agent = defaultAgent();
    CHttpDownload fetch(agent);
    fetch.setOptions(options);
    if (fetch.Download(url, nullptr, url) == 0) {
        if (fetch.lastRefusedLocal())
            m_refusedLocal = url;
        answer.lastError = failureText(fetch.lastResult());
        return answer;
    }
    answer.kind = DownloadAnswer::Kind::Text;
    answer.text = fetch.GetText();
    return answer;
}

} // namespace platform::browser
