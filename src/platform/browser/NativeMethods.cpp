#include "platform/browser/NativeMethods.h"

#include "platform/browser/PageMachine.h"
#include "platform/http/HttpDownload.h"
#include "platform/http/UserAgents.h"

using namespace platform::http;

PlintorJavascriptNativeMethods::Answer PlintorJavascriptNativeMethods::download(const QString &url,
                                                                                int64_t deadlineMs)
{
    Answer answer;
    // Scripts reach the web and nothing else: no file, data, ftp or script addresses.
    if (!isWebUrl(url))
        return answer;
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
        return answer;
    }
    answer.kind = Answer::Kind::Text;
    answer.text = fetch.GetText();
    return answer;
}
