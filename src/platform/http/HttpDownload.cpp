/*
 * Wraps fetchUrl for a single GET whose body stays in the object. Download fills a FetchRequest
 * from the agent, options and referer, and keeps the body and content type only for an Ok result.
 * It keeps the rest of the result without its body. GetText decodes the stored body.
 */
#include "platform/http/HttpDownload.h"

#include "platform/http/UserAgents.h"
#include "platform/http/WebText.h"

using namespace platform::http;

CHttpDownload::CHttpDownload()
    : m_agent(defaultAgent())
{}

CHttpDownload::CHttpDownload(const QString &agent)
    : m_agent(agent)
{}

uint32_t CHttpDownload::Download(const QString &url, const char **data, const QString &referer)
{
    // Cleared first, so that a failed fetch answers 0 and sets data to nullptr.
    m_data.clear();
    m_contentType.clear();
    FetchRequest request;
    request.url = url;
    request.agent = m_agent;
    request.referer = referer;
    request.options = m_options;
    m_last = fetchUrl(request);
    if (m_last.isOk()) {
        m_data = std::move(m_last.body);
        m_contentType = m_last.contentType;
    }
    // On failure this drops whatever body came back, so m_last never holds bytes.
    m_last.body.clear();
    if (data)
        *data = m_data.isEmpty() ? nullptr : m_data.constData();
    // The body cap keeps the size far below 4 GiB.
    return uint32_t(m_data.size());
}

QString CHttpDownload::GetText() const
{
    if (m_data.isEmpty())
        return {};
    QByteArray body = m_data;
    const qsizetype zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    // No content type, or one containing "html" in any case, passes SniffMeta::Yes; every other
    // type passes SniffMeta::No.
    const bool markup = m_contentType.isEmpty() || m_contentType.toLower().contains("html");
    return decodeWebText(body, m_contentType, markup ? SniffMeta::Yes : SniffMeta::No);
}
