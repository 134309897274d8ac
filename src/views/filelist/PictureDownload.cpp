/*
 * Runs one fetch per object on a thread started by the constructor. Unless aborted, the thread
 * queues the result back to the object's thread. The destructor sets m_abort and joins the thread,
 * so `this` stays valid for the thread's whole run.
 */
#include "PictureDownload.h"

#include "ListDrop.h"
#include "platform/threads/HandOff.h"

#include <QMetaObject>

PictureDownload::PictureDownload(const QUrl &url, Done done, QObject *parent)
    : QObject(parent), m_url(url), m_done(std::move(done))
{
    m_thread = std::thread([this] {
        QString whyNot;
        const QByteArray bytes = ListDrop::fetchedPictureBytes(m_url, m_abort, &whyNot);
        if (m_abort)
            return;
        // Queued to this object: dropped unseen when the download is deleted first.
        QMetaObject::invokeMethod(this, platform::handOff([this, bytes, whyNot] { m_done(bytes, whyNot); }),
                                  Qt::QueuedConnection);
    });
}

PictureDownload::~PictureDownload()
{
    m_abort = true;
    if (m_thread.joinable())
        m_thread.join();
}
