/*
 * Keeps tabs with and without pages apart. A tab without a page shows an empty widget marked with
 * a property, and pageAt reports null for it.
 */
#include "uikit/TabCtrlPages.h"

namespace MiscMFC {

namespace {
// Marks the stand-in widget of a tab that has no page.
constexpr const char *kNoPage = "plintorNoPage";
} // namespace

CTabCtrlPages::CTabCtrlPages(QWidget *parent)
    : QTabWidget(parent)
{}

QWidget *CTabCtrlPages::AddPage(const QString &title, QWidget *page)
{
    QWidget *shown = page;
    if (!shown) {
        shown = new QWidget;
        shown->setProperty(kNoPage, true);
    }
    addTab(shown, title);
    // Returns the caller's pointer, so a tab without a page yields null rather than the empty
    // widget.
    return page;
}

QWidget *CTabCtrlPages::pageAt(int index) const
{
    QWidget *shown = widget(index);
    return shown && !shown->property(kNoPage).toBool() ? shown : nullptr;
}

QWidget *CTabCtrlPages::ShowPage(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    setCurrentIndex(index);
    return pageAt(index);
}

} // namespace MiscMFC
