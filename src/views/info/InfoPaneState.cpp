/*
 * Builds the pane's button records from a fixed table and keeps the current page's tab marked
 * down. switchTo() moves that mark between tabs and puts a one-time imaging check in front of the
 * Picture tab. hitTest() looks at the five tabs first, then at the current page's own buttons,
 * whose span pageButtonRange() gives.
 */
#include "InfoPaneState.h"

namespace {

struct ButtonText {
    const char *label;
    const char *tip;
    uint32_t prompt;
};

// Indexed like the button records. Entry 0 is never read, because the constructor starts at 1. A
// zero prompt leaves the record's promptId at zero.
const ButtonText kButtons[InfoPaneState::kButtonCount] = {
    {"", "", 0},
    {"Info", "Show file info", 133},
    {"More", "Edit more attributes", 132},
    {"Lyrics", "Add/Remove/Edit lyrics", 134},
    {"Picture", "Add/Remove/Replace picture", 135},
    {"Web", "Browse internet pages", 0},
    {"Download", "Find lyrics on the web", 0},
    {"Set", "Update lyrics", 0},
    {"Remove", "Remove lyrics from file", 0},
    {"Revert", "Undo all lyrics modifications", 0},
    {"Export...", "Export lyrics to a text file", 0},
    {"Download", "Find and attach a related pic from the web", 0},
    {"Attach...", "Import and attach a picture to file", 0},
    {"Export...", "Export picture to an external file", 0},
    {"Preview", "Preview picture with your default viewer", 0},
    {"Remove", "Remove picture from file", 0},
    {"Online Info", "Get info about the selected file", 0},
    {"Back", "Go back to the previous page", 0},
    {"Browser", "Open current page in your browser", 0},
    {"Go To...", "Navigate to a specific URL", 0},
    {"Home", "Visit home page", 0},
    {"Get Tag", "Get Tag From Web", 0},
};

} // namespace

InfoPaneState::InfoPaneState()
{
    for (int i = 1; i < kButtonCount; ++i) {
        PaneButton &b = m_buttons[size_t(i)];
        b.flags = kButtonStyle;
        b.label = QString::fromLatin1(kButtons[i].label);
        b.tip = QString::fromLatin1(kButtons[i].tip);
        b.promptId = kButtons[i].prompt;
    }
    // Button 16 is the only record here that gets the arrow flag.
    m_buttons[16].set(PaneButton::RF_ARROW, true);
    // The starting page's tab is marked down, which is the mark switchTo() later moves.
    m_buttons[size_t(m_page)].set(PaneButton::RF_DISABLED, true);
}

InfoPaneState::Switch InfoPaneState::switchTo(int page)
{
    if (page == m_page || page < PageInfo || page > PageWeb)
        return Switch::Same;
    if (page == PagePicture && m_imaging != Imaging::Usable) {
        // An unset callback counts as usable. Once the check has an answer, it is never asked
        // again.
        if (m_imaging == Imaging::Unknown)
            m_imaging = (!imagingUsable || imagingUsable()) ? Imaging::Usable : Imaging::Missing;
        if (m_imaging == Imaging::Missing) {
            // Reported once; the tab stays down, so it cannot be clicked again.
            if (!m_buttons[PagePicture].has(PaneButton::RF_DISABLED) && reportError)
                reportError(kImagingMissingMessage);
            m_buttons[PagePicture].set(PaneButton::RF_DISABLED, true);
            return Switch::Refused;
        }
    }
    // Reached for every page except a refused Picture: the old tab comes up and the new one goes
    // down.
    m_buttons[size_t(m_page)].set(PaneButton::RF_DISABLED, false);
    m_buttons[size_t(page)].set(PaneButton::RF_DISABLED, true);
    m_page = page;
    return Switch::Switched;
}

std::pair<int, int> InfoPaneState::pageButtonRange(int page)
{
    switch (page) {
    case PageLyrics:
        // Example: Web gives {16, 21}, six buttons. Info and More fall to the default, whose empty
        // range makes hitTest's second loop run no times.
        return {6, 10};
    case PagePicture:
        return {11, 15};
    case PageWeb:
        return {16, 21};
    default:
        return {0, -1};
    }
}

int InfoPaneState::hitTest(const QPoint &point, PaneButton::HitPart *part) const
{
    const auto [first, last] = pageButtonRange(m_page);
    auto test = [&](int index) {
        const PaneButton::HitPart hit = m_buttons[size_t(index)].HitTest(point);
        if (hit == PaneButton::HitNone)
            return false;
        if (part)
            *part = hit;
        return true;
    };
    // Tabs are tested before the page's own buttons, so a tab wins wherever two records overlap.
    for (int i = PageInfo; i <= PageWeb; ++i)
        if (test(i))
            return i;
    for (int i = first; i <= last; ++i)
        if (test(i))
            return i;
    // Nothing was hit, so `part` is reset and a caller never reads a zone left over from an
    // earlier call.
    if (part)
        *part = PaneButton::HitNone;
    return 0;
}
