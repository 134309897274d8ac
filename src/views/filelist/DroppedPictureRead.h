#pragma once

#include "ListDrop.h"
#include "platform/memory/SmartBuffer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// Makes the picture dropped on the list storable on a thread of its own: a picture file is read,
// and one that is neither JPEG nor PNG (or image data carried by the drag) decoded and encoded as
// PNG, which takes a second for a large one; a picture's web address is fetched, which a slow
// server stretches. The window never waits: the bytes (or why there are none) go to `done` on the
// thread that made it, in the block the tags take, made here too (a block of megabytes, first
// touched, costs a tenth of a second on some machines). Deleting it asks a fetch to stop and
// waits for its thread.
class DroppedPictureRead final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const CSmartBuffer &picture, const QString &whyNot)>;
    DroppedPictureRead(const ListDrop::Incoming &in, Done done, QObject *parent = nullptr);
    ~DroppedPictureRead() override;

private:
    ListDrop::Incoming m_in;
    Done m_done;
    std::atomic<bool> m_abort{false};
    std::thread m_thread; // joined by the destructor
};
