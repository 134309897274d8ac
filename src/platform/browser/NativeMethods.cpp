#include "platform/browser/NativeMethods.h"

#include "platform/browser/PageMachine.h"
#include "platform/http/HttpDownload.h"
#include "platform/http/UserAgents.h"

using namespace platform::http;

namespace {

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
        return result.refusedLocal || result.refusedUnresolved ? QStringLiteral("the server could not be reached")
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

PlintorJavascriptNativeMethods::Answer PlintorJavascriptNativeMethods::download(const QString &url,
                                                                                int64_t deadlineMs)
{
    Answer answer;
    m_lastError.clear();
    // Scripts reach the web and nothing else: no file, data, ftp or script addresses.
    if (!isWebUrl(url)) {
        FetchResult refused;
        refused.outcome = FetchOutcome::BadUrl;
        m_lastError = failureText(refused);
        return answer;
    }
    Clock &clock = m_owner->clock();
    const int64_t wait = m_schedule.reserve(hostOfUrl(url), clock);
    HttpOptions options = m_owner->httpOptions();
    options.reach = m_owner->scriptReach();
    // The spacing holds at the service too: each request goes out once its connection is ready,
    // and the next no sooner than the spacing after this one's answer began.
    options.beforeSend = [this, &clock](const QString &host, const QString &address) {
        m_schedule.waitToSend(host, clock, address);
    };
    options.answerBegan = [this, &clock](const QString &host, const QString &address) {
        m_schedule.answerBegan(host, clock, address);
    };
    if (deadlineMs != 0) {
        // The script's own time-out bounds the wait for the host's turn and the transfer.
        const int64_t left = deadlineMs - steadyClock().nowMs() - wait;
        if (left <= 0) {
            answer.kind = Answer::Kind::OutOfTime;
            return answer;
        }
        options.totalTimeoutMs = int(std::min<int64_t>(options.totalTimeoutMs, left));
    }
    if (wait > 0)
        clock.sleepMs(wait);
    QString agent = m_owner->GetAgentForUrl(url);
    if (agent.startsWith(u'%'))
        agent = nextTableAgent();
    else if (agent.isNull())
        agent = defaultAgent();
    CHttpDownload fetch(agent);
    fetch.setOptions(options);
    if (fetch.Download(url, nullptr, url) == 0) {
        if (fetch.lastRefusedLocal())
            m_refusedLocal = url;
        m_lastError = failureText(fetch.lastResult());
        return answer;
    }
    answer.kind = Answer::Kind::Text;
    answer.text = fetch.GetText();
    return answer;
}
