/*
 * Runs an update check in two steps. CheckForUpdates reads the base address, sets a busy cursor
 * and starts a worker thread that fetches the update address. A queued call then brings the result
 * back to the UI thread, which restores the cursor and puts the answer to the user through
 * m_prompt. m_abort and m_done are shared with the worker, and the destructor sets m_abort and
 * then joins it. Each answer path ends by emitting finished.
 */
#include "UpdateCheck.h"

#include "OnlineProtocol.h"
#include "platform/threads/HandOff.h"

#include <QGuiApplication>

UpdateCheck::UpdateCheck(MakerSite::Address base, MakerSite::Fetch fetch, Prompt prompt, Opener opener,
                         QObject *parent)
    : QObject(parent)
    , m_base(std::move(base))
    , m_fetch(std::move(fetch))
    , m_prompt(std::move(prompt))
    , m_opener(std::move(opener))
{
}

UpdateCheck::~UpdateCheck()
{
    // Set before the join: the fetch is handed this flag, and a worker that sees it after the
    // fetch posts nothing to this object.
    m_abort = true;
    if (m_worker.joinable())
        m_worker.join();
    // m_done still false means no answer ran to restore the busy cursor set at the start.
    if (!m_done)
        QGuiApplication::restoreOverrideCursor(); // abandoned: no answer will take it down
}

QString UpdateCheck::noServerText()
{
    return QStringLiteral("No update server is set, so Plintor cannot check for a newer version.");
}

void UpdateCheck::CheckForUpdates()
{
    if (isRunning())
        return;
    const QString base = m_base ? m_base() : QString();
    if (base.isEmpty() || !m_fetch) {
        m_prompt(QMessageBox::Information, QStringLiteral("Check for Updates"), noServerText(), QMessageBox::Ok);
        emit finished();
        return;
    }
    // Reached only when the thread is joinable but m_done is true.
    if (m_worker.joinable())
        m_worker.join(); // the previous check has ended; its thread only remains to be joined
    // Cleared before the thread starts, so isRunning() turns true and a second call is ignored.
    m_done = false;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // Kept so that the download offer opens the site this check asked, even if the base address
    // changes meanwhile.
    m_asked = base;
    const QString url = OnlineProtocol::updateUrl(base);
    m_worker = std::thread([this, url] {
        // A missing reply means no connection; value_or below turns it into an empty body.
        const std::optional<QByteArray> reply = m_fetch(url, m_abort);
        if (m_abort)
            return;
        QMetaObject::invokeMethod(
            this,
            platform::handOff([this, connected = reply.has_value(), body = reply.value_or(QByteArray())] {
                // m_done is set before the cursor is restored, so the destructor does not restore
                // it a second time.
                m_done = true;
                QGuiApplication::restoreOverrideCursor();
                showAnswer(connected, body);
            }),
            Qt::QueuedConnection);
    });
}

void UpdateCheck::showAnswer(bool connected, const QByteArray &reply)
{
    // An empty reply is a failed connection too: a server that answers nothing has said nothing
    // about a new version.
    if (!connected || reply.isEmpty()) {
        m_prompt(QMessageBox::Critical, QStringLiteral("Error"),
                 QStringLiteral("Failed to connect to the server.\nCheck your connection or try again later."),
                 QMessageBox::Ok);
        emit finished();
        return;
    }
    const OnlineProtocol::UpdateReply answer = OnlineProtocol::parseUpdateReply(QString::fromUtf8(reply));
    if (answer.latest) {
        m_prompt(QMessageBox::Information, QStringLiteral("No Updates Available"),
                 QStringLiteral("You have the latest version of Plintor. No update is available at the time."),
                 QMessageBox::Ok);
        emit finished();
        return;
    }
    const QString question = QStringLiteral("%1 in now available.\t\t\t\n\n%2\n\nWould you like to download it?")
                                 .arg(answer.name, answer.description);
    if (m_prompt(QMessageBox::Information, QStringLiteral("A new version is available"), question,
                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        m_prompt(QMessageBox::Warning, QStringLiteral("Close Plintor"),
                 QStringLiteral("Please close Plintor before you run Setup"), QMessageBox::Ok);
        m_opener(m_asked);
    }
    emit finished();
}
