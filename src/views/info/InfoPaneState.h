#pragma once

#include "views/shared/EditorPaneButton.h"

#include <QPoint>

#include <array>
#include <functional>

// The info pane's pages; the numbers are its tabs' indexes.
enum InfoPanePage : int32_t {
    PageInfo = 1,
    PageMore = 2,
    PageLyrics = 3,
    PagePicture = 4,
    PageWeb = 5,
};

// The info pane's buttons and current page without a window: the 22 records (0 unused, 1 to 5
// the tabs, 6 to 10 lyrics, 11 to 15 picture, 16 to 21 web), which of them is down, the page
// switch and the hit test. The imaging check is asked once and its failure reported once; the
// Picture tab then stays down. UI thread only.
class InfoPaneState {
public:
    static constexpr int kButtonCount = 22;
    static constexpr uint32_t kButtonStyle = PaneButton::RF_BUTTON | 0x825;
    static constexpr int kImagingMissingMessage = 217;

    // Whether pictures can be decoded and encoded; asked once, on the first visit of Picture.
    std::function<bool()> imagingUsable;
    // Shows a message by id.
    std::function<void(int stringId)> reportError;

    InfoPaneState();

    int page() const { return m_page; }
    PaneButton &button(int index) { return m_buttons[size_t(index)]; }

    enum class Switch { Same, Refused, Switched };
    // Moves the down flag from the old page's tab to the new one's. Same page: nothing; Picture
    // without imaging: refused (message once, tab down for good).
    Switch switchTo(int page);

    // The buttons of a page beyond the tabs: {first, last}, or {0, -1} for pages without.
    static std::pair<int, int> pageButtonRange(int page);
    // The tab or current page's button under `point` (0 for none); `part` tells the arrow zone.
    int hitTest(const QPoint &point, PaneButton::HitPart *part = nullptr) const;

private:
    std::array<PaneButton, kButtonCount> m_buttons;
    int m_page = PageInfo;
    enum class Imaging { Unknown, Usable, Missing } m_imaging = Imaging::Unknown;
};
