#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

namespace MiscMFC {

// Flag bits of a balloon tip request; callers and stored presets use the numbers.
enum InfoTipFlag : uint32_t {
    TipTail = 0x0001,         // pointer tail at the bottom right
    TipNoWrap = 0x0002,       // the text is not wrapped at 400 pixels
    TipAtOnce = 0x0008,       // shown at once instead of after the show delay
    TipParentCorner = 0x0010, // at the bottom-left of the parent window (adds TipLeftEdge)
    TipNoAnchor = 0x0020,     // set by the tip itself when it has no anchor rectangle
    TipNoAutoHide = 0x0040,   // stays until hidden or clicked
    TipAtCursor = 0x0080,     // placed at the cursor
    TipLeftEdge = 0x0100,     // the anchor point is the tip's left edge (else its right edge)
    TipCoverAnchor = 0x0200,  // the tip covers the anchor rectangle
    TipOneLine = 0x0400,      // one line, centred vertically
    TipClickCommand = 0x0800, // a click sends the click command
    TipGradient = 0x1000,     // gradient background
};

// One request to show a balloon. A tip keeps showing while the same key is asked for again.
struct InfoTipRequest {
    InfoTipRequest(int tipKey, const QString &tipText, uint32_t tipFlags = 0, int timeout = 3000)
        : key(tipKey)
        , text(tipText)
        , flags(tipFlags)
        , timeoutMs(timeout)
    {}
    InfoTipRequest &withAnchor(const QRect &rect)
    {
        anchor = rect;
        return *this;
    }
    InfoTipRequest &withSound(const QString &alias)
    {
        soundAlias = alias;
        return *this;
    }

    int key;
    QString text;
    uint32_t flags;
    int timeoutMs;
    unsigned clickCommand = 0;
    std::optional<QRect> anchor; // screen coordinates
    QString soundAlias;          // a system sound name, empty for none
};

// What a balloon shows and when, without a window: the show rules (same key, cursor still in
// the anchor rectangle), where it points, and when it must go. The view asks it at each show,
// at the end of the show delay, at each hide check and at a click. UI thread only.
class InfoTipState {
public:
    enum class Next { Nothing, DisplayNow, WaitForDelay };
    struct ShowOutcome {
        bool ignored = false;     // the request changed nothing
        bool hideCurrent = false; // the tip shown so far must go at once
        Next next = Next::Nothing;
        bool playSound = false;
    };

    ShowOutcome show(const InfoTipRequest &request, const QPoint &cursor, const QRect &parentWindow);

    // At the end of the show delay: may the tip appear? (The cursor must still be in the anchor
    // rectangle, unless the tip has none or covers it.)
    bool mayDisplay(const QPoint &cursor) const;
    // At each hide check: must the tip go now?
    bool mustHide(const QPoint &cursor) const;
    // A click on the tip: the command to send, 0 for none. The tip hides after any click.
    unsigned clickedCommand() const;
    // Hiding at once forgets the tip.
    void clear();

    bool isActive() const { return !m_text.isEmpty(); }
    const QString &text() const { return m_text; }
    uint32_t flags() const { return m_flags; }
    unsigned clickCommand() const { return m_clickCommand; }
    const QRect &anchorRect() const { return m_anchorRect; }
    const QPoint &anchorPoint() const { return m_anchorPoint; }
    int timeoutMs() const { return m_timeoutMs; }

private:
    QPoint m_anchorPoint;
    QRect m_anchorRect; // empty when the tip has none
    QString m_text;
    unsigned m_clickCommand = 0;
    int m_key = 0;
    uint32_t m_flags = 0;
    int m_timeoutMs = 3000;
};

} // namespace MiscMFC
