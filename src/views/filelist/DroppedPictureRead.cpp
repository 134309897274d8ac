/*
 * Reads or fetches the dropped picture on a std::thread started by the constructor. The bytes are
 * copied into a CSmartBuffer on that thread and queued back to this object for `done`. The
 * destructor sets the abort flag and joins the thread.
 */
#include "DroppedPictureRead.h"

#include "platform/threads/HandOff.h"

#include <QMetaObject>

#include <cstring>

DroppedPictureRead::DroppedPictureRead(const ListDrop::Incoming &in, Done done, QObject *parent)
    : QObject(parent)
    , m_in(in)
    , m_done(std::move(done))
{
    m_thread = std::thread([this] {
        QString whyNot;
        // A fetch over the network happens only when the drag carries neither an image nor image
        // bytes but does carry a valid address.
        const bool fetch = m_in.image.isNull() && m_in.imageBytes.isEmpty() && m_in.pictureUrl.isValid();
        const QByteArray bytes = fetch ? ListDrop::fetchedPictureBytes(m_in.pictureUrl, m_abort, &whyNot)
                                       : ListDrop::pictureBytes(m_in, &whyNot);
        // Once aborted, nothing is queued, so `done` is never called.
        if (m_abort)
            return;
        CSmartBuffer picture(uint32_t(bytes.size()));
        if (!bytes.isEmpty())
            std::memcpy(picture.data(), bytes.constData(), size_t(bytes.size()));
        // Queued to this object: dropped unseen when the read is deleted first.
        QMetaObject::invokeMethod(this,
                                  platform::handOff([this, picture, whyNot] { m_done(picture, whyNot); }),
                                  Qt::QueuedConnection);
    });
}

DroppedPictureRead::~DroppedPictureRead()
{
    m_abort = true;
    if (m_thread.joinable())
        m_thread.join();
}
