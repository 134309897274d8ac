#pragma once

#include "MakerSite.h"

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// Help > Check for Updates: asks the maker's site whether a newer version exists and offers its
// download page. The request runs on a thread of its own, so the window stays responsive; the
// answers are shown on the UI thread once it returns. UI thread only.
class UpdateCheck final : public QObject {
    Q_OBJECT
public:
    using Prompt = std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString &title,
                                                             const QString &text, QMessageBox::StandardButtons)>;
    using Opener = std::function<bool(const QString &url)>;

    // `base` gives the site's validated base address, empty when none is set; it is read at each
    // check.
    UpdateCheck(MakerSite::Address base, MakerSite::Fetch fetch, Prompt prompt, Opener opener,
                QObject *parent = nullptr);
    ~UpdateCheck() override;

    // Starts a check; a second one while the first runs is ignored.
    void CheckForUpdates();
    bool isRunning() const { return m_worker.joinable() && !m_done; }

    static QString noServerText();

signals:
    // The check has shown its last answer.
    void finished();

private:
    void showAnswer(bool connected, const QByteArray &reply);

    MakerSite::Address m_base;
    QString m_asked; // the site the running or last check asked; its page is the one offered
    MakerSite::Fetch m_fetch;
    Prompt m_prompt;
    Opener m_opener;
    std::thread m_worker;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_done{true};
};
