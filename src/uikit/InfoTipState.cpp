/*
 * Decides for each balloon request whether it leaves the current tip alone or replaces it, and
 * stores the new tip's text, key, flags, anchor rectangle and anchor point. After that the view
 * polls mayDisplay when the show delay ends, mustHide at each hide check and clickedCommand at a
 * click. A tip counts as active exactly while its text is non-empty, so clear() ends it by
 * emptying the text.
 */
#include "uikit/InfoTipState.h"

namespace MiscMFC {

namespace {
// An outcome marked ignored, with no hide, sound or next step.
InfoTipState::ShowOutcome ignored()
{
    InfoTipState::ShowOutcome outcome;
    outcome.ignored = true;
    return outcome;
}
} // namespace

InfoTipState::ShowOutcome InfoTipState::show(const InfoTipRequest &request, const QPoint &cursor,
                                             const QRect &parentWindow)
{
    ShowOutcome outcome;
    if (isActive()) {
        // A tip the cursor still rests on, or the same tip again, stays as it is.
        if (!(m_flags & TipNoAnchor) && m_anchorRect.contains(cursor))
            return ignored();
        if (request.key == m_key)
            return ignored();
        // A different key replaces the tip: the old one must go before the new one is stored.
        outcome.hideCurrent = true;
        clear();
    }
    // Empty text asks for no new tip; if one was shown, the outcome only hides it.
    if (request.text.isEmpty())
        return outcome;

    m_anchorRect = request.anchor && !request.anchor->isEmpty() ? *request.anchor : QRect();
    // A caller's TipNoAnchor is dropped; it is set again below only when no anchor rectangle
    // remains.
    uint32_t flags = request.flags & ~uint32_t(TipNoAnchor);
    if (flags & TipParentCorner) {
        // Example: a parent window at (100,200) of 800 x 600 gives the point (110,776);
        // TipLeftEdge makes the tip extend rightwards from it.
        m_anchorPoint = QPoint(parentWindow.left() + 10, parentWindow.top() + parentWindow.height() - 24);
        flags |= TipLeftEdge;
    } else if (flags & TipAtCursor) {
        m_anchorPoint = cursor;
        // The rectangle keeps its size but is re-centred on the cursor.
        if (!m_anchorRect.isEmpty())
            m_anchorRect.moveCenter(cursor);
    } else if (!m_anchorRect.isEmpty()) {
        // The top-right corner of the anchor rectangle.
        m_anchorPoint = QPoint(m_anchorRect.left() + m_anchorRect.width(), m_anchorRect.top());
    }
    if (m_anchorRect.isEmpty())
        flags |= TipNoAnchor;

    m_timeoutMs = request.timeoutMs;
    m_key = request.key;
    m_text = request.text;
    m_clickCommand = request.clickCommand;
    m_flags = flags;
    outcome.playSound = !request.soundAlias.isEmpty();
    outcome.next = (flags & TipAtOnce) ? Next::DisplayNow : Next::WaitForDelay;
    return outcome;
}

bool InfoTipState::mayDisplay(const QPoint &cursor) const
{
    if (!isActive())
        return false;
    return (m_flags & (TipNoAnchor | TipCoverAnchor)) || m_anchorRect.contains(cursor);
}

bool InfoTipState::mustHide(const QPoint &cursor) const
{
    return (m_flags & TipNoAnchor) || !m_anchorRect.contains(cursor);
}

unsigned InfoTipState::clickedCommand() const
{
    return (m_flags & TipClickCommand) ? m_clickCommand : 0;
}

void InfoTipState::clear()
{
    m_text.clear();
    m_clickCommand = 0;
    m_key = 0;
    m_flags = 0;
    m_anchorRect = QRect();
}

} // namespace MiscMFC
