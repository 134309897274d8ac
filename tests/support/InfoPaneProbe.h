#pragma once

// The info pane's tabs and page buttons found the way the pointer finds them: where the pane
// puts them for its size, and whether the pointer over one turns into a hand (a tab or button
// that is down, such as the current page's tab or a button with nothing to do, leaves it an
// arrow).
#include "views/info/InfoPaneLayout.h"
#include "views/info/InfoPaneState.h"

#include <QTest>
#include <QWidget>

#include <vector>

namespace InfoPaneProbe {

inline InfoPaneLayout layoutOf(const QWidget &pane, int page)
{
    const auto [first, last] = InfoPaneState::pageButtonRange(page);
    return InfoPaneLayout::compute(pane.width(), pane.height(), page, last - first + 1);
}

// A tab (1 to 5) or one of `page`'s buttons.
inline QRect buttonRect(const QWidget &pane, int page, int button)
{
    const InfoPaneLayout layout = layoutOf(pane, page);
    return button <= PageWeb ? layout.tabs[size_t(button)]
                             : layout.buttons[size_t(button - InfoPaneState::pageButtonRange(page).first)];
}

inline bool offersClick(QWidget &pane, int page, int button)
{
    QTest::mouseMove(&pane, buttonRect(pane, page, button).center());
    const bool hand = pane.cursor().shape() == Qt::PointingHandCursor;
    QTest::mouseMove(&pane, QPoint(2, 2)); // on no button
    return hand;
}

// The page shown: the one tab that is down; 0 when not exactly one is.
inline int shownPage(QWidget &pane)
{
    std::vector<int> down;
    for (int page = PageInfo; page <= PageWeb; ++page)
        if (!offersClick(pane, PageInfo, page))
            down.push_back(page);
    return down.size() == 1 ? down.front() : 0;
}

} // namespace InfoPaneProbe
