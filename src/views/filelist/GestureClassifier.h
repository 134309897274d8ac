#pragma once

#include "media/StateIconIds.h"

#include <QChar>
#include <QPoint>

#include <cstdint>
#include <functional>

// What a mouse gesture on the file list means, decided without a widget. The list hands in the
// press (keys, the cell and icon under the pointer) and then the events that follow; the
// classifier answers with what to do. Times come from an injected clock, so that tests can hold
// a button for 1.2 s without waiting. UI thread only.
class GestureClassifier {
public:
    using Clock = std::function<int64_t()>; // milliseconds, any epoch

    // Holding the button on an editable cell this long opens the in-place editor.
    static constexpr int kHoldToEditMs = 1000;
    // Releasing it after this long opens the editor too.
    static constexpr int kSlowClickMs = 400;
    // A quick click on a selected editable cell waits this long for a double click.
    static constexpr int kDoubleClickWaitMs = 150;
    // A press on the marker zone released within this time is a quick click.
    static constexpr int kMarkerQuickClickMs = 200;

    // Icons with an action of their own.
    enum Icon {
        IconNone = StateIcon::NoIcon,
        IconMissing = StateIcon::Missing,
        IconPictureLetter = StateIcon::Picture,
        IconPlaying = StateIcon::Playing,
        IconReadOnly = StateIcon::Locked,
        IconSuggested = StateIcon::Suggested,
        IconPinned = StateIcon::Pinned,
        IconMarker = StateIcon::Marker,
    };

    struct Keys {
        bool shift = false;
        bool ctrl = false;
        bool alt = false;
    };

    // The cell under the pointer.
    struct Hit {
        int row = -1; // -1: no row
        int column = -1;
        int attribute = 0; // 0 for the state column
        int icon = IconNone;
        bool rowSelected = false;
        bool editable = false; // Filename or a writable attribute of an available file
    };

    enum class Action {
        None,
        PassOn, // the list handles the press itself (Shift extends the selection)
        DragSelectRows,
        DragPicture,
        DragCellText,
        DragFiles,
        SelectCellText,
        SuggestionMenu,
        StopPlayerThenClick, // the player stops; the click then goes on as an ordinary one
        RepairReadOnly,
        Unpin,
        MarkerMenu,
        Watch,    // an ordinary click: wait for what follows
        EditCell, // in-place editing at the pointer
        WaitDoubleClick,
        SelectOnly,
    };

    // Without a clock, the steady clock.
    explicit GestureClassifier(Clock clock = {});
    void setClock(Clock clock);

    // The left button went down.
    Action press(const Hit &hit, Keys keys, QPoint point);
    // While watching: the hold timer fired (or any moment the caller asks).
    Action tick();
    // While watching: the button was released.
    Action release();
    // While watching: the pointer moved with the button down.
    Action move(QPoint point, Keys keys);
    bool isWatching() const { return m_watching; }
    const Hit &pressedHit() const { return m_hit; }
    QPoint pressPoint() const { return m_point; }

    // Status-bar string of the pointer over a cell (148, 179, 180, 181, 185 or 189).
    static int statusTextId(const Hit &hit);
    enum class Cursor { Arrow, Hand, Drag };
    static Cursor cursor(const Hit &hit, Keys keys);

    // What a double click does.
    enum class DoubleAction { SelectSameValue, ShowLyrics, ShowPicture, EditField, Play, None };
    // `letter` is the feature letter under the pointer (0 for none).
    static DoubleAction doubleClick(const Hit &hit, Keys keys, QChar letter);
    // The mode of Select Same Value for Ctrl+double-click: -1 (deselect) when the last Ctrl+click
    // deselected a row and rows are still selected, else +1.
    static int selectSameMode(bool deselectDrag, bool anySelected);

private:
    int64_t held() const { return m_clock() - m_pressedAt; }

    Clock m_clock;
    Hit m_hit;
    QPoint m_point;
    int64_t m_pressedAt = 0;
    bool m_watching = false;
};
