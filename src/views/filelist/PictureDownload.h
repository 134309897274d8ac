#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <thread>

// Fetches the web address of a picture dropped on the list on a thread of its own, so that a
// slow server never holds the window, and hands the bytes (or why there are none) to `done` on
// the thread that made it. Deleting it asks the fetch to stop and waits for its thread.
class PictureDownload final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const QByteArray &bytes, const QString &whyNot)>;
    PictureDownload(const QUrl &url, Done done, QObject *parent = nullptr);
    ~PictureDownload() override;

private:
    QUrl m_url;
    Done m_done;
    std::atomic<bool> m_abort{false};
    std::thread m_thread; // joined by the destructor
};
