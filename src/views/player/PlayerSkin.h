#pragma once

#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>

// The player bar's geometry without a window: the three skins (large, small, vertical) with
// their parts and element polygons, where each element lies for a given size, what lies under a
// point, the size limits, the time and progress texts and the seek fraction. Rectangles keep
// their right and bottom edges outside, as the skin tables give them. UI thread.
class PlayerSkin {
public:
    enum SkinId { SkinLarge = 196, SkinSmall = 197, SkinVertical = 199 };
    enum Element {
        Title = 0,
        Time,
        Progress,
        PlayPause,
        Stop,
        Previous,
        Next,
        SkipBack,
        SkipForward,
        Menu,
        Close,
        Minimize
    };
    static constexpr int kElements = 12;
    enum Anchor : uint8_t { AnchorStart = 1, AnchorStrip = 2, AnchorEnd = 4 };

    // Edges as the tables give them: right and bottom lie outside.
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
        bool operator==(const Box &) const = default;
        QRect rect() const { return QRect(left, top, right - left, bottom - top); }
    };

    struct SkinElement {
        bool exists = false;
        QPolygon polygon; // in skin coordinates
        QRegion region;   // buttons only: the polygon's area (odd-even fill)
        Box box;
        Box placed;
        QRegion placedRegion;
        Anchor anchor = AnchorStart;
    };

    static constexpr int kMinBandWidth = 180;
    static constexpr int kSmallHeight = 16;
    static constexpr int kMinLargeWidth = 170;
    static constexpr int kLargeHeight = 50;
    static constexpr int kVerticalWidth = 50;
    static constexpr int kMinVerticalHeight = 145;

    PlayerSkin();

    // Reads "x,y;x,y;..." points; tokens that are not two integers are skipped; at most 20.
    static QPolygon parsePolygon(const char *text);
    // The skin a client of this size shows.
    static SkinId skinFor(int width, int height);
    // The nearest of the three shapes a player window may take.
    static QSize limitSize(QSize proposed);

    // Loads the skin (when another is loaded) and places the elements for the client size.
    void layout(int width, int height);
    void load(SkinId id);

    SkinId skin() const { return m_skin; }
    bool isVertical() const { return m_skin == SkinVertical; }
    QSize frameSize() const;
    const SkinElement &element(int index) const { return m_elements[size_t(index)]; }
    Box startPart() const { return m_start; }
    Box stripPart() const { return m_strip; }
    Box endPart() const { return m_end; }
    Box placedStart() const { return m_placedStart; }
    Box placedStrip() const { return m_placedStrip; }
    Box placedEnd() const { return m_placedEnd; }

    // The element under the point (1 to 11), -1 for none.
    int hitTest(QPoint point) const;
    // The fraction (0 to 10000) of the progress bar at the point.
    int seekFraction(QPoint point) const;
    // The progress bar's filled part for a progress of 0 to 10000.
    QRect progressFill(int progress) const;

    static QString timeText(int64_t position, int64_t duration, bool remaining);

private:
    SkinId m_skin = SkinId(0);
    std::array<SkinElement, kElements> m_elements;
    Box m_start, m_strip, m_end;
    Box m_placedStart, m_placedStrip, m_placedEnd;
};

// The time and progress the bar shows, and what a new position asks to repaint.
class PlayerProgress {
public:
    struct Change {
        bool progress = false; // the bar moved
        bool time = false;     // the time text changed
        bool full = false;     // the whole bar must be repainted (the bar went back)
    };
    Change update(int64_t position, int64_t duration, bool full, bool remaining);
    void reset();
    int progress() const { return m_progress; }
    const QString &time() const { return m_time; }

private:
    int m_progress = 0;
    QString m_time;
};

// Hover and press fades of the buttons (elements 3 to 11): states 0 normal, 1 hot, 2 pressed.
class PlayerFades {
public:
    // One step with the element under the cursor (`hot`, -1 none) and the button; true while
    // any element still fades.
    bool step(int hot, bool pressed);
    // The frame to blend and its opacity (0 to 255) for an element; opacity 0 draws nothing.
    std::pair<int, int> blend(int element) const;
    void reset() { m_fades = {}; }

private:
    struct Fade {
        uint8_t state = 0;
        uint8_t previous = 0;
        uint8_t fade = 0;
    };
    std::array<Fade, PlayerSkin::kElements> m_fades{};
};

// Moving the stand-alone player: the rectangle it takes for a cursor position, held inside the
// screen, turning into a bar along a screen edge it comes near.
struct PlayerSnap {
    static constexpr int kSnapZone = 120;
    // `start`: the window at the press; `grab`: the cursor's offset in it; `horizontal`: the skin
    // at the press; `screen`: the available area of the screen under the cursor.
    static QRect move(const QRect &start, QPoint grab, QPoint cursor, bool horizontal, const QRect &screen);
    // The rectangle kept inside the screen (right edge first, then left, bottom, top).
    static QRect clampToScreen(QRect rect, const QRect &screen);
};
