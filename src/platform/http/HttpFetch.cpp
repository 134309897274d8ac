#include "platform/http/HttpFetch.h"

#include <QUrl>

#include <chrono>
#include <mutex>

#include <curl/curl.h>

namespace platform::http {
namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlHandle {
    CURL *curl = curl_easy_init();
    ~CurlHandle() { curl_easy_cleanup(curl); }
};

struct CurlHeaders {
    curl_slist *list = nullptr;
    ~CurlHeaders() { curl_slist_free_all(list); }
};

// Collects the body of a 200 answer only, counting the bytes as they arrive decoded, since the
// length on the wire says nothing about what an encoded body grows to.
struct Sink {
    CURL *curl = nullptr;
    QByteArray *body = nullptr;
    int64_t maxBytes = 0;
    bool tooLarge = false;
    bool badStatus = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *userData)
{
    auto *sink = static_cast<Sink *>(userData);
    const size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400)
        return bytes; // a redirect's own body is of no use
    if (status != 200) {
        sink->badStatus = true;
        return 0; // stops the transfer: the body of a failed answer is never read
    }
    if (sink->body->size() + int64_t(bytes) > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;
    }
    sink->body->append(data, qsizetype(bytes));
    return bytes;
}

QString schemeOf(const QString &url)
{
    return QUrl(url).scheme().toLower();
}

int abortProgress(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0;
}

} // namespace

bool isWebUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

FetchResult fetchUrl(const FetchRequest &request)
{
    FetchResult result;
    result.finalUrl = request.url;
    if (!isWebUrl(request.url)) {
        result.outcome = FetchOutcome::BadUrl;
        result.error =
            QStringLiteral("cannot fetch '%1': only http and https addresses are allowed").arg(request.url);
        return result;
    }
    initCurlOnce();
    CurlHandle handle;
    if (!handle.curl) {
        result.error = QStringLiteral("cannot fetch '%1': libcurl did not start").arg(request.url);
        return result;
    }
    CURL *curl = handle.curl;
    const HttpOptions &options = request.options;
    const QByteArray agent = request.agent.toUtf8();
    const QByteArray referer = request.referer.toUtf8();
    const QByteArray caFile = options.caFile.toLocal8Bit();
    CurlHeaders headers;
    for (const QByteArray &line : request.extraHeaders)
        headers.list = curl_slist_append(headers.list, line.constData());

    Sink sink{curl, &result.body, options.maxBytes, false, false};
    char errorText[CURL_ERROR_SIZE] = {};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.totalTimeoutMs);

    QString url = request.url;
    for (int hop = 0;; ++hop) {
        const QByteArray urlBytes = QUrl(url).toEncoded();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.outcome = FetchOutcome::TimedOut;
            result.error = QStringLiteral("cannot fetch '%1': timed out").arg(url);
            return result;
        }
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L); // we follow, to judge every hop
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(left.count()));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(options.lowSpeedSeconds));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        if (!agent.isEmpty())
            curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
        if (!referer.isEmpty())
            curl_easy_setopt(curl, CURLOPT_REFERER, referer.constData());
        if (headers.list)
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
        // Compressed answers are welcome (the services ask for it); the size limit counts the
        // decoded bytes, so a small compressed body cannot grow past it.
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        if (options.abort) {
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abortProgress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(options.abort));
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        }
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        result.body.clear();
        errorText[0] = 0;

        const CURLcode code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        char *contentType = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
        result.contentType = contentType ? QByteArray(contentType) : QByteArray();
        result.finalUrl = url;

        if (sink.tooLarge) {
            result.body.clear();
            result.outcome = FetchOutcome::TooLarge;
            result.error = QStringLiteral("cannot fetch '%1': the answer is larger than %2 bytes")
                               .arg(url)
                               .arg(options.maxBytes);
            return result;
        }
        if (sink.badStatus ||
            (code == CURLE_OK && result.status != 200 && (result.status < 300 || result.status >= 400))) {
            result.body.clear();
            result.outcome = FetchOutcome::BadStatus;
            result.error =
                QStringLiteral("cannot fetch '%1': the server answered %2").arg(url).arg(result.status);
            return result;
        }
        if (code == CURLE_ABORTED_BY_CALLBACK) {
            result.body.clear();
            result.outcome = FetchOutcome::Aborted;
            result.error = QStringLiteral("cannot fetch '%1': abandoned").arg(url);
            return result;
        }
        if (code != CURLE_OK) {
            result.body.clear();
            result.outcome =
                code == CURLE_OPERATION_TIMEDOUT ? FetchOutcome::TimedOut : FetchOutcome::NetworkError;
            result.error =
                QStringLiteral("cannot fetch '%1': %2")
                    .arg(url, QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code)));
            return result;
        }
        if (result.status == 200) {
            result.outcome = FetchOutcome::Ok;
            return result;
        }
        // A redirect: the next address must stay on the web, and https never steps down to http.
        char *location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        const QString next = location ? QString::fromUtf8(location) : QString();
        if (next.isEmpty()) {
            result.outcome = FetchOutcome::BadStatus;
            result.error = QStringLiteral("cannot fetch '%1': the server answered %2 without a new address")
                               .arg(url)
                               .arg(result.status);
            return result;
        }
        if (!isWebUrl(next) || (schemeOf(url) == u"https" && schemeOf(next) != u"https")) {
            result.outcome = FetchOutcome::RefusedRedirect;
            result.error = QStringLiteral("cannot fetch '%1': refused its redirect to '%2'").arg(url, next);
            return result;
        }
        if (hop + 1 > options.maxRedirects) {
            result.outcome = FetchOutcome::TooManyRedirects;
            result.error = QStringLiteral("cannot fetch '%1': more than %2 redirects")
                               .arg(request.url)
                               .arg(options.maxRedirects);
            return result;
        }
        url = next;
    }
}

} // namespace platform::http
