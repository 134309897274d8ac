#pragma once

#include "platform/http/HttpFetch.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Fetches one address with a GET and keeps the body in memory: for the scripts' "download", the
// picture finder, the update check and the online sync. Short-lived, one thread at a time.
class CHttpDownload {
public:
    // Uses the default agent as it is at construction.
    CHttpDownload();
    // `agent` goes out as the User-Agent header; an empty one sends none.
    explicit CHttpDownload(const QString &agent);

    // Fetches `url` (http or https only) and answers the body's length; 0 on any failure and for
    // an empty body. Only a 200 answer counts. `data`, when given, receives a pointer to the
    // body that stays valid until the next call or the object's end.
    [[nodiscard]] uint32_t Download(const QString &url, const char **data = nullptr,
                                    const QString &referer = QString());
    // The body up to its first zero byte, decoded by its charset (else Windows-1252): the text a
    // script's download reads. Empty when there is none.
    QString GetText() const;
    const QByteArray &body() const { return m_data; }
    // When the last download was refused by its reach (options().reach): why, without the
    // address; empty otherwise.
    const QString &lastRefusal() const { return m_last.refusal; }
    // ... and whether it was refused for leading to this computer or its networks.
    bool lastRefusedLocal() const { return m_last.refusedLocal; }
    // How the last download ended (its body is in body()).
    const platform::http::FetchResult &lastResult() const { return m_last; }

    void setOptions(const platform::http::HttpOptions &options) { m_options = options; }
    const platform::http::HttpOptions &options() const { return m_options; }

private:
    QString m_agent;
    QByteArray m_data;
    QByteArray m_contentType;
    platform::http::FetchResult m_last; // without its body
    platform::http::HttpOptions m_options;
};
