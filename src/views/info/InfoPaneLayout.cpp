/*
 * Computes the info pane's rectangles from top to bottom. The tabs wrap row by row, and the
 * content frame starts 30 pixels below the last tab row. Pages numbered from PageLyrics up give a
 * 90-pixel column at the right to their buttons.
 */
#include "InfoPaneLayout.h"

#include "views/shared/EditorPaneButton.h"
#include "InfoPaneState.h"

InfoPaneLayout InfoPaneLayout::compute(int width, int height, int page, int buttonCount)
{
    InfoPaneLayout layout;
    int x = kMargin;
    int y = 2;
    for (int tab = PageInfo; tab <= PageWeb; ++tab) {
        // A narrow pane wraps its tabs; below 70 pixels even the first moves down a row.
        if (x + kTabWidth > width) {
            x = kMargin;
            y += kTabHeight + 2;
        }
        layout.tabs[size_t(tab)] = paneBox(x, y, x + kTabWidth, y + kTabHeight);
        x += kTabWidth + 2;
    }
    layout.lineY = y + kTabHeight + 4;

    int left = kMargin, top = y + 30, right = width - kMargin, bottom = height - kMargin;
    if (page == PageMore)
        layout.child = paneBox(left + kMargin, top + kMargin, right - kMargin, bottom - kMargin);
    if (page >= PageLyrics) {
        right -= kButtonColumn;
        // The buttons stack up to the content's bottom: with 3 buttons and bottom 490 the first
        // starts at 418, then 442 and 466, the last ending at 486.
        int buttonTop = bottom - kButtonStep * buttonCount;
        for (int i = 0; i < buttonCount; ++i, buttonTop += kButtonStep)
            layout.buttons.push_back(paneBox(right + 5, buttonTop, right + 85, buttonTop + kTabHeight));
        if (page != PagePicture)
            layout.child = paneBox(left + kMargin, top + kMargin, right - kMargin, bottom - kMargin);
    }
    layout.content = paneBox(left, top, right, bottom);
    // Beside a page the text has the column above its buttons.
    const int textBottom = layout.buttons.empty() ? bottom : layout.buttons.front().top() - 4;
    layout.textArea =
        page == PageInfo ? layout.content : paneBox(right + kMargin, top, width - kMargin, textBottom);
    return layout;
}
