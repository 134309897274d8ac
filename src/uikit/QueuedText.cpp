#include "uikit/QueuedText.h"
#include "platform/threads/HandOff.h"

#include <QMetaObject>
#include <QObject>

namespace MiscMFC {

QueuedText::QueuedText(QObject *context, Deliver deliver)
    : m_context(context)
    , m_deliver(std::move(deliver))
{}

void QueuedText::add(const QString &text)
{
    if (text.isEmpty())
        return;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_waiting += text;
    }
    // One delivery at a time is enough: it takes everything added before it runs.
    if (m_posted.exchange(true))
        return;
    QMetaObject::invokeMethod(m_context, platform::handOff([this] { deliverPiece(); }), Qt::QueuedConnection);
}

void QueuedText::discard()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_waiting.clear();
}

QString QueuedText::takePiece(bool *more)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    QString piece;
    if (m_waiting.size() <= kPieceChars) {
        piece.swap(m_waiting);
    } else {
        // Cut after a line break when there is one, so a line shows whole.
        qsizetype cut = m_waiting.lastIndexOf(QLatin1Char('\n'), kPieceChars - 1) + 1;
        if (cut <= 0)
            cut = kPieceChars;
        piece = m_waiting.left(cut);
        m_waiting.remove(0, cut);
    }
    *more = !m_waiting.isEmpty();
    if (!*more)
        m_posted.store(false); // under the lock: a writer now finds the flag clear or our text
    return piece;
}

void QueuedText::deliverPiece()
{
    bool more = false;
    const QString piece = takePiece(&more);
    if (!piece.isEmpty())
        m_deliver(piece);
    // The rest goes in a later event, so input and painting get their turn in between.
    if (more)
        QMetaObject::invokeMethod(
            m_context, [this] { deliverPiece(); }, Qt::QueuedConnection);
}

void QueuedText::deliverAll()
{
    bool more = true;
    while (more) {
        const QString piece = takePiece(&more);
        if (!piece.isEmpty())
            m_deliver(piece);
    }
}

} // namespace MiscMFC
