/*
 * Turns a left-button press on the file list, and the events that follow it, into actions. press
 * decides at once from the modifier keys, the row and the icon under the pointer. For an ordinary
 * click it stores the hit, point and press time and starts watching. The first of tick, release or
 * move that settles the gesture clears watching, and after that all three return None until the
 * next press. The static helpers read only the hit and keys they are given and keep no state.
 */
#include "GestureClassifier.h"

#include "fields/Fields.h"

#include <chrono>
#include <utility>

namespace {

// Attribute 0 is the state column and is never writable; the range check also keeps the g_Fields
// index in bounds for negative or too large attributes.
bool isWritable(int attribute)
{
    return attribute > 0 && attribute < kFieldCount && g_Fields[attribute].IsWritable;
}

// The picture letter counts only in the features column; the same icon value in any other column
// is not a picture drag.
bool onPictureLetter(const GestureClassifier::Hit &hit)
{
    return hit.attribute == FieldFeatures && hit.icon == GestureClassifier::IconPictureLetter;
}

} // namespace

GestureClassifier::GestureClassifier(Clock clock)
{
    setClock(std::move(clock));
}

void GestureClassifier::setClock(Clock clock)
{
    // An empty clock falls back to the steady clock in milliseconds, so held() can always call
    // m_clock.
    m_clock = clock ? std::move(clock) : Clock([] {
        return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    });
}

GestureClassifier::Action GestureClassifier::press(const Hit &hit, Keys keys, QPoint point)
{
    // Watching is cleared first so that an early return keeps nothing from an earlier press; the
    // hit and point are stored even then, for pressedHit and pressPoint.
    m_watching = false;
    m_hit = hit;
    m_point = point;
    // The order of checks decides ties: Alt on the picture letter still drags the picture, while
    // Ctrl+Alt on it drags the cell text.
    if (keys.shift)
        return Action::PassOn;
    if (hit.row < 0)
        return Action::DragSelectRows;
    if (onPictureLetter(hit) && !keys.ctrl)
        return Action::DragPicture;
    if (keys.alt)
        return Action::DragCellText;
    if (keys.ctrl)
        return Action::DragSelectRows;
    switch (hit.icon) {
    case IconMissing:
    case IconSuggested:
        // In the state column a missing or suggested icon falls through to an ordinary watched
        // click.
        if (hit.attribute != 0)
            return Action::SuggestionMenu;
        break;
    case IconPlaying:
        // Watching starts as for an ordinary click, because the click goes on once the player
        // stops.
        m_watching = true;
        m_pressedAt = m_clock();
        return Action::StopPlayerThenClick;
    case IconReadOnly:
        if (hit.attribute == FieldFileName)
            return Action::RepairReadOnly;
        break;
    case IconPinned:
        return Action::Unpin;
    case IconMarker:
        return Action::MarkerMenu;
    default:
        break;
    }
    m_watching = true;
    m_pressedAt = m_clock();
    return Action::Watch;
}

GestureClassifier::Action GestureClassifier::tick()
{
    if (!m_watching)
        return Action::None;
    // The comparison is strict: with the press at 0 ms, a tick at 1000 ms does nothing and one at
    // 1001 ms opens the editor. A cell that cannot be edited stays watched until release or a
    // move.
    if (m_hit.editable && held() > kHoldToEditMs) {
        m_watching = false;
        return Action::EditCell;
    }
    return Action::None;
}

GestureClassifier::Action GestureClassifier::release()
{
    if (!m_watching)
        return Action::None;
    m_watching = false;
    // For example, a release at 500 ms on an editable cell edits it; at 300 ms on a selected
    // editable cell it waits for a double click; otherwise it only selects.
    if (m_hit.editable && held() > kSlowClickMs)
        return Action::EditCell;
    if (m_hit.rowSelected && m_hit.editable)
        return Action::WaitDoubleClick;
    return Action::SelectOnly;
}

GestureClassifier::Action GestureClassifier::move(QPoint point, Keys keys)
{
    // Any change of point, even one pixel, ends the watch. The keys held at move time, not those
    // at press time, choose the drag.
    if (!m_watching || point == m_point)
        return Action::None;
    m_watching = false;
    if (m_hit.attribute == 0)
        return Action::DragFiles;
    if (keys.alt)
        return Action::DragCellText;
    if (keys.ctrl || keys.shift)
        return Action::DragSelectRows;
    if (onPictureLetter(m_hit))
        return Action::DragPicture;
    return Action::SelectCellText;
}

int GestureClassifier::statusTextId(const Hit &hit)
{
    // The first matching condition wins, so a point below the rows gives 148 whatever the column.
    if (hit.row < 0)
        return 148;
    if (hit.attribute == 0)
        return 185;
    if (onPictureLetter(hit))
        return 189;
    if (hit.attribute == FieldMarker)
        return 180;
    return isWritable(hit.attribute) ? 181 : 179;
}

GestureClassifier::Cursor GestureClassifier::cursor(const Hit &hit, Keys keys)
{
    if (keys.shift || keys.ctrl || hit.row < 0)
        return Cursor::Arrow;
    if (hit.attribute == 0 || onPictureLetter(hit))
        return Cursor::Drag;
    // Outside the features column, any action icon except MovedOut shows a hand; in that column
    // only the picture letter gets a drag cursor.
    if (hit.icon != IconNone && hit.icon != StateIcon::MovedOut && hit.attribute != FieldFeatures)
        return Cursor::Hand;
    return Cursor::Arrow;
}

GestureClassifier::DoubleAction GestureClassifier::doubleClick(const Hit &hit, Keys keys, QChar letter)
{
    if (hit.row < 0)
        return DoubleAction::None;
    // Ctrl outranks the feature letters. A letter other than L or P in the features column goes on
    // to the writability test.
    if (keys.ctrl)
        return DoubleAction::SelectSameValue;
    if (hit.attribute == FieldFeatures) {
        if (letter == QLatin1Char('L'))
            return DoubleAction::ShowLyrics;
        if (letter == QLatin1Char('P'))
            return DoubleAction::ShowPicture;
    }
    if (isWritable(hit.attribute))
        return DoubleAction::EditField;
    return DoubleAction::Play;
}

int GestureClassifier::selectSameMode(bool deselectDrag, bool anySelected)
{
    return deselectDrag && anySelected ? -1 : 1;
}
