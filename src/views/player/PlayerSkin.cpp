/*
 * Turns the static skin tables into placed, hit-testable geometry for the player bar, and holds
 * the small state machines for progress repaints, button fades and moving the stand-alone window.
 * load parses one skin's polygon texts into elements, gives each a bounding box and anchors it to
 * the start part, the stretch strip or the end part. layout then stretches the strip by the
 * difference between the client size and the skin's frame size and moves end-anchored elements by
 * the same amount. hitTest, seekFraction and progressFill read only the placed boxes and regions,
 * so layout must run after every resize before they are used. PlayerProgress, PlayerFades and
 * PlayerSnap share nothing with a PlayerSkin object beyond its constants and timeText.
 */
#include "PlayerSkin.h"

#include <QStringList>

#include <algorithm>

namespace {

// One skin's row: its frame size, its three parts in skin pixels, and one polygon text per
// element, indexed in Element order.
struct SkinTable {
    PlayerSkin::SkinId id;
    QSize frame;
    PlayerSkin::Box start, strip, end;
    const char *polygons[PlayerSkin::kElements]; // null: the element is not in this skin
};

// The skins' geometry: parts and element outlines in skin pixels.
const SkinTable kSkins[] = {
    {PlayerSkin::SkinLarge,
     {200, 50},
     {0, 0, 122, 50},
     {122, 0, 152, 50},
     {152, 0, 200, 50},
     {"58,34;192,34;192,46;55,46", "149,15;178,15;178,26;149,26", "89,27;179,27;179,29;89,29",
      "22,1;34,1;42,7;47,14;49,21;49,31;46,39;40,44;34,48;22,48;9,41;3,33;2,19;5,13;12,4",
      "50,14;60,3;68,2;74,7;74,15;72,21;64,28;56,29;50,26", "79,5;96,3;96,18;79,17",
      "100,3;117,6;117,18;100,18", "70,27;78,22;85,22;85,31;78,31", "182,22;190,22;197,27;190,31;182,31",
      "159,2;174,2;167,11", "187,1;198,1;198,12;187,12", "174,2;186,2;186,7;175,7"}},
    {PlayerSkin::SkinSmall,
     {200, 16},
     {0, 0, 88, 16},
     {88, 0, 108, 16},
     {108, 0, 200, 16},
     // The time display's outline closes on (131,14).
     {"82,0;113,0;113,13;82,13", "131,3;160,3;160,14;131,14", "81,13;114,13;114,14;81,14", "3,1;17,9;3,15",
      "18,3;28,3;28,13;18,13", "31,1;46,1;46,15;31,15", "47,1;62,1;62,15;47,15",
      "64,6;71,2;80,2;80,13;71,13;64,11", "116,2;125,2;132,7;132,10;126,13;116,13",
      "164,1;177,1;173,11;168,11", "188,1;198,1;198,12;188,12", "177,1;187,1;187,12;177,12"}},
    {PlayerSkin::SkinVertical,
     {50, 200},
     {0, 0, 50, 109},
     {0, 109, 50, 164},
     {0, 164, 50, 200},
     {"5,60;17,60;17,194;5,194", "26,170;46,170;46,180;26,180", "22,58;23,58;23,195;22,195",
      "0,21;6,11;22,4;37,9;48,20;48,38;42,45;24,54;10,51;0,40",
      "24,59;36,47;42,45;48,51;48,63;35,76;28,75;24,72", "26,79;45,75;45,92;26,91;",
      "26,91;45,94;45,106;26,108", "31,192;41,186;47,186;47,197;38,197", "26,181;34,181;41,186;31,192;26,192",
      "0,1;14,1;5,10;0,4", "38,1;48,1;48,11;38,11", nullptr}},
};

// An id not in the table gives the large skin's row, so callers always get a usable table.
const SkinTable &tableOf(PlayerSkin::SkinId id)
{
    for (const SkinTable &t : kSkins)
        if (t.id == id)
            return t;
    return kSkins[0];
}

// The smallest and largest x and y over the points; an empty polygon gives an all-zero box.
PlayerSkin::Box boundsOf(const QPolygon &polygon)
{
    PlayerSkin::Box box;
    if (polygon.isEmpty())
        return box;
    box = {polygon[0].x(), polygon[0].y(), polygon[0].x(), polygon[0].y()};
    for (const QPoint &p : polygon) {
        box.left = std::min(box.left, p.x());
        box.top = std::min(box.top, p.y());
        box.right = std::max(box.right, p.x());
        box.bottom = std::max(box.bottom, p.y());
    }
    return box;
}

PlayerSkin::Box shifted(PlayerSkin::Box box, int dx, int dy)
{
    return {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
}

} // namespace

// Loads and places the large skin at its own frame size, so every element has a placed box before
// the first resize arrives.
PlayerSkin::PlayerSkin()
{
    load(SkinLarge);
    layout(200, 50);
}

// Example: "26,79;45,75;45,92;26,91;" splits into five tokens; the empty last one yields a
// one-item list, fails the size check and is skipped, leaving four points. A null text gives an
// empty polygon, which load reads as an element the skin lacks.
QPolygon PlayerSkin::parsePolygon(const char *text)
{
    QPolygon polygon;
    if (!text)
        return polygon;
    constexpr int kMaxPoints = 20;
    const QStringList tokens = QString::fromLatin1(text).split(QLatin1Char(';'));
    for (const QString &token : tokens) {
        const QStringList xy = token.split(QLatin1Char(','));
        bool okX = false, okY = false;
        if (xy.size() != 2)
            continue;
        const int x = xy[0].trimmed().toInt(&okX);
        const int y = xy[1].trimmed().toInt(&okY);
        if (!okX || !okY)
            continue;
        polygon << QPoint(x, y);
        // The cap keeps at most 20 points; the longest outline in the tables, the large skin's
        // 15-point play button, fits.
        if (polygon.size() == kMaxPoints)
            break;
    }
    return polygon;
}

// Examples: 400x16 gives the small skin, 400x50 the large one, 50x200 the vertical one; a square
// client is not wider than high and also gets the vertical skin.
PlayerSkin::SkinId PlayerSkin::skinFor(int width, int height)
{
    if (height < width)
        return height <= kSmallHeight ? SkinSmall : SkinLarge;
    return SkinVertical;
}

// Examples: (0,50) is narrower than high and becomes (50,145); (300,40) is over 16 high and
// becomes (300,50); (100,10) becomes (180,16). A square proposal takes one of the horizontal
// shapes.
QSize PlayerSkin::limitSize(QSize proposed)
{
    const int w = proposed.width(), h = proposed.height();
    if (w < h)
        return {kVerticalWidth, std::max(h, kMinVerticalHeight)};
    if (h > kSmallHeight)
        return {std::max(w, kMinLargeWidth), kLargeHeight};
    return {std::max(w, kMinBandWidth), kSmallHeight};
}

QSize PlayerSkin::frameSize() const
{
    return tableOf(m_skin).frame;
}

void PlayerSkin::load(SkinId id)
{
    // m_skin starts as SkinId(0), which matches no skin, so the first load always runs; later
    // calls for the loaded skin keep the elements as they are.
    if (id == m_skin)
        return;
    const SkinTable &t = tableOf(id);
    m_skin = t.id;
    m_start = t.start;
    m_strip = t.strip;
    m_end = t.end;
    const bool vertical = id == SkinVertical;
    for (int i = 0; i < kElements; ++i) {
        SkinElement &e = m_elements[size_t(i)];
        e = SkinElement();
        e.polygon = parsePolygon(t.polygons[i]);
        e.exists = !e.polygon.isEmpty();
        if (!e.exists)
            continue;
        e.box = boundsOf(e.polygon);
        // Example: the large skin's time display spans 149..178 by 15..26; its centre (163,20) is
        // outside the strip (122..152), and its corner (178,26) lies in the end part (152..200),
        // so it moves with the end. The progress line's centre (134,28) lies in the strip, so it
        // stretches.
        const int cx = (e.box.left + e.box.right) / 2, cy = (e.box.top + e.box.bottom) / 2;
        if (m_strip.contains(cx, cy))
            e.anchor = AnchorStrip;
        else
            e.anchor = m_end.contains(e.box.right, e.box.bottom) ? AnchorEnd : AnchorStart;
        if (i == Progress) {
            // The thin progress line is easier to hit with a few pixels more on both sides.
            if (vertical)
                e.box.left -= 3, e.box.right += 3;
            else
                e.box.top -= 3, e.box.bottom += 3;
        }
        // Only the buttons get a region; title, time and progress are hit-tested by their boxes
        // alone.
        if (i >= PlayPause)
            e.region = QRegion(e.polygon, Qt::OddEvenFill);
    }
}

void PlayerSkin::layout(int width, int height)
{
    load(skinFor(width, height));
    const bool vertical = isVertical();
    const QSize frame = frameSize();
    // d is the extra length along the bar. Example: the large skin at width 400 gives d = 200, the
    // strip grows from 122..152 to 122..352, and shift = max(152 + 200, 122) - 152 = 200.
    const int d = vertical ? height - frame.height() : width - frame.width();
    m_placedStart = m_start;
    m_placedStrip = m_strip;
    int shift = 0;
    if (vertical) {
        m_placedStrip.bottom += d;
        // The max keeps the end part from sliding over the start part when the client is smaller
        // than the frame: at width 100, d = -100 and shift = max(52, 122) - 152 = -30, so the end
        // part begins at 122, while the strip's right edge falls below its left and the strip is
        // empty.
        shift = std::max(m_end.top + d, m_placedStart.bottom) - m_end.top;
    } else {
        m_placedStrip.right += d;
        shift = std::max(m_end.left + d, m_placedStart.right) - m_end.left;
    }
    const int dx = vertical ? 0 : shift, dy = vertical ? shift : 0;
    m_placedEnd = shifted(m_end, dx, dy);
    for (SkinElement &e : m_elements) {
        if (!e.exists)
            continue;
        switch (e.anchor) {
        case AnchorStrip:
            e.placed = e.box;
            (vertical ? e.placed.bottom : e.placed.right) += shift;
            break;
        case AnchorEnd:
            e.placed = shifted(e.box, dx, dy);
            break;
        default:
            e.placed = e.box;
            break;
        }
        if (!e.region.isEmpty())
            e.placedRegion = e.anchor == AnchorEnd ? e.region.translated(dx, dy) : e.region;
    }
}

int PlayerSkin::hitTest(QPoint point) const
{
    // The scan starts at Time, so the title never takes a click; where boxes overlap, the lower
    // element index wins.
    for (int i = Time; i < kElements; ++i) {
        const SkinElement &e = m_elements[size_t(i)];
        if (!e.exists)
            continue;
        const bool byRegion = !e.placedRegion.isEmpty() && e.anchor != AnchorStrip;
        if (byRegion ? e.placedRegion.contains(point) : e.placed.contains(point.x(), point.y()))
            return i;
    }
    return -1;
}

int PlayerSkin::seekFraction(QPoint point) const
{
    const Box &bar = m_elements[Progress].placed;
    const int from = isVertical() ? bar.top : bar.left;
    const int to = isVertical() ? bar.bottom : bar.right;
    const int at = isVertical() ? point.y() : point.x();
    if (to <= from)
        return 0;
    // The product is taken in 64 bits so that a long bar cannot overflow. Example: a bar placed at
    // 89..379 and a click at x = 234 give 145 * 10000 / 290 = 5000; points before or past the bar
    // clamp to 0 or 10000.
    return std::clamp(int(int64_t(at - from) * 10000 / (to - from)), 0, 10000);
}

QRect PlayerSkin::progressFill(int progress) const
{
    // The placed box includes the 3 extra pixels load adds on each side of the progress line for
    // hitting, taken off again here.
    Box bar = m_elements[Progress].placed;
    // Narrowed back to the line the skin draws.
    if (isVertical()) {
        bar.left += 3, bar.right -= 3;
        bar.bottom = bar.top + int(int64_t(bar.bottom - bar.top) * std::clamp(progress, 0, 10000) / 10000);
    } else {
        bar.top += 3, bar.bottom -= 3;
        // Example: a bar at 89..379 and progress 2500 give right = 89 + 290 * 2500 / 10000 = 161,
        // the division rounding down.
        bar.right = bar.left + int(int64_t(bar.right - bar.left) * std::clamp(progress, 0, 10000) / 10000);
    }
    return bar.rect();
}

QString PlayerSkin::timeText(int64_t position, int64_t duration, bool remaining)
{
    constexpr int64_t kUnitsPerSecond = 10'000'000;
    // Positions are in units of 100 ns. Example: a position of 754,000,000 is 75 s and reads "
    // 01:15"; remaining with a duration of 1,800,000,000 (180 s) is 105 s and reads "-01:45".
    // Minutes do not wrap into hours, so 3725 s reads "62:05", and a negative result shows as
    // 00:00.
    int64_t s = position / kUnitsPerSecond;
    if (remaining)
        s = duration / kUnitsPerSecond - s;
    s = std::max<int64_t>(s, 0);
    return QStringLiteral("%1%2:%3")
        .arg(remaining ? QLatin1Char('-') : QLatin1Char(' '))
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// --- progress

PlayerProgress::Change PlayerProgress::update(int64_t position, int64_t duration, bool full, bool remaining)
{
    Change change;
    // Without a duration nothing changes and all three flags stay false.
    if (duration <= 0)
        return change;
    // A position past the end (a duration that was estimated) stays at the end.
    position = std::clamp<int64_t>(position, 0, duration);
    // Example: a position of 900,000,000 in a duration of 1,800,000,000 gives 5000, half the bar.
    const int p = int(position * 10000 / duration);
    if (p < m_progress)
        full = true;
    change.progress = p != m_progress || full;
    m_progress = p;
    // The time moves on even when the bar does not (long tracks move the bar less than once a second).
    const QString time = PlayerSkin::timeText(position, duration, remaining);
    change.time = time != m_time;
    m_time = time;
    change.full = full;
    return change;
}

void PlayerProgress::reset()
{
    m_progress = 0;
    // With the stored time empty, the next update always reports a changed time.
    m_time.clear();
}

// --- fades

bool PlayerFades::step(int hot, bool pressed)
{
    // Each button runs on its own: entering a state sets fade to 255 (127 when pressed) and
    // records the state it left; later steps decay fade, halving it in the hot state (255, 127,
    // 63, ..., 0 after eight steps) and taking five sixths in the others. The caller keeps its
    // timer running while this returns true.
    bool fading = false;
    for (int i = PlayerSkin::PlayPause; i < PlayerSkin::kElements; ++i) {
        Fade &f = m_fades[size_t(i)];
        const bool isHot = i == hot;
        if (isHot && f.state == 0) {
            f.previous = 0, f.fade = 255, f.state = 1;
        } else if (!isHot && f.state == 1) {
            f.previous = 1, f.fade = 255, f.state = 0;
        } else if (isHot && pressed && f.state != 2) {
            f.previous = f.state, f.fade = 127, f.state = 2;
        } else if (f.state == 2 && !pressed) {
            f.previous = 2, f.fade = 255, f.state = isHot ? 1 : 0;
        } else {
            f.fade = f.state == 1 ? uint8_t(f.fade / 2) : uint8_t(f.fade * 5 / 6);
        }
        fading = fading || f.fade != 0;
    }
    return fading;
}

std::pair<int, int> PlayerFades::blend(int element) const
{
    // In the hot or pressed state the new frame is drawn at 255 - fade, so it fades in as fade
    // decays; in the normal state the frame just left is drawn at fade, fading out. Example: one
    // step after becoming hot, fade is 127 and frame 1 is drawn at opacity 128. A button never
    // touched reports frame 0.
    const Fade &f = m_fades[size_t(element)];
    if (f.state != 0)
        return {f.state, 255 - f.fade};
    return {f.previous, f.fade};
}

// --- the stand-alone window's moves

QRect PlayerSnap::clampToScreen(QRect rect, const QRect &screen)
{
    // The right edge is checked before the left, so a rectangle wider than the screen ends up
    // against the left edge; likewise a taller one ends up against the top.
    if (rect.right() > screen.right())
        rect.moveRight(screen.right());
    if (rect.left() < screen.left())
        rect.moveLeft(screen.left());
    if (rect.bottom() > screen.bottom())
        rect.moveBottom(screen.bottom());
    if (rect.top() < screen.top())
        rect.moveTop(screen.top());
    return rect;
}

QRect PlayerSnap::move(const QRect &start, QPoint grab, QPoint cursor, bool horizontal, const QRect &screen)
{
    // Edges as pairs with the far edge outside, along the bar's axis (a) and across it (c).
    const int thickness = horizontal ? PlayerSkin::kVerticalWidth : PlayerSkin::kSmallHeight;
    // The window's edges follow the cursor with the grab offset kept: a0..a1 along the bar's axis,
    // c0..c1 across it, each pair with its far edge outside.
    const QPoint topLeft = cursor - grab;
    int a0 = horizontal ? topLeft.x() : topLeft.y();
    int a1 = a0 + (horizontal ? start.width() : start.height());
    int c0 = horizontal ? topLeft.y() : topLeft.x();
    int c1 = c0 + (horizontal ? start.height() : start.width());
    const int near = horizontal ? screen.left() : screen.top();
    const int far = near + (horizontal ? screen.width() : screen.height());
    const int crossNear = horizontal ? screen.top() : screen.left();
    const int crossFar = crossNear + (horizontal ? screen.height() : screen.width());
    const int c = horizontal ? cursor.x() : cursor.y();

    bool snap = false;
    int snapped = 0;
    // The snap test uses the cursor's position, not the window's: a cursor within 120 pixels of
    // either end of the screen along the axis turns the bar.
    if (c + kSnapZone > far)
        snap = true, snapped = far - thickness;
    else if (c < near + kSnapZone)
        snap = true, snapped = near;

    // Each edge is clamped on its own, so a bar pushed past a screen side along its axis gets
    // shorter rather than stopping.
    a1 = std::clamp(a1, near, far);
    a0 = std::clamp(a0, near, far);
    // The cross shift is taken from the unsnapped cross edges and moves the whole span back inside
    // without changing its length.
    int crossShift = 0;
    if (c0 < crossNear)
        crossShift = crossNear - c0;
    else if (c1 > crossFar)
        crossShift = crossFar - c1;

    if (snap) {
        // The bar turns: it spans T along the old axis from the snapped edge, and across it as
        // long as it was, placed so that the cursor keeps its place along the bar.
        const int length = horizontal ? start.width() : start.height();
        const int cursorCross = horizontal ? cursor.y() : cursor.x();
        const int grabAlong = horizontal ? grab.x() : grab.y();
        // Example: a 400x50 horizontal bar dragged near the right screen edge becomes a vertical
        // bar 50 wide (kVerticalWidth) against that edge and 400 high, starting at the cursor's y
        // minus its grab x; a vertical bar near the top or bottom becomes a band 16 high.
        a0 = snapped;
        a1 = snapped + thickness;
        c0 = std::max(cursorCross - grabAlong, crossNear);
        c1 = std::min(c0 + length, crossFar);
    }
    c0 += crossShift;
    c1 += crossShift;
    return horizontal ? QRect(a0, c0, a1 - a0, c1 - c0) : QRect(c0, a0, c1 - c0, a1 - a0);
}
