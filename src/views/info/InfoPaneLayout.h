#pragma once

#include <QRect>

#include <array>
#include <vector>

// Where the info pane puts its tabs, content frame, page buttons, child control and text for a
// client size and page. Pure arithmetic, no widgets. Rectangles use the panes' convention:
// built with paneBox, so right() and bottom() are the last pixels inside.
struct InfoPaneLayout {
    static constexpr int kTabWidth = 60;
    static constexpr int kTabHeight = 20;
    static constexpr int kMargin = 10;
    static constexpr int kButtonColumn = 90;
    static constexpr int kButtonStep = 24;

    std::array<QRect, 6> tabs;  // 1 to 5; 0 unused
    QRect content;              // the frame of pages 2 to 5, the text area of page 1
    std::vector<QRect> buttons; // the page's buttons, first to last
    QRect child;                // the list, the lyrics edit or the browser
    QRect textArea;             // where the status text is drawn
    int lineY = 0;              // the line under the tabs

    // `buttonCount`: how many buttons the page has (0 for Info and More).
    static InfoPaneLayout compute(int width, int height, int page, int buttonCount);
};
