#pragma once

#include <QTabWidget>

namespace MiscMFC {

// A tab control whose tabs carry page widgets and which shows the page of the selected tab.
// A tab may have no page of its own; selecting it shows an empty area. UI thread only.
class CTabCtrlPages : public QTabWidget {
    Q_OBJECT
public:
    explicit CTabCtrlPages(QWidget *parent = nullptr);

    // Appends a tab showing `page` (taken over as a child); null adds a tab without a page.
    // Returns `page`.
    QWidget *AddPage(const QString &title, QWidget *page);
    // Selects tab `index` and returns its page; null for a tab without one or out of range.
    QWidget *ShowPage(int index);

    QWidget *pageAt(int index) const;
};

} // namespace MiscMFC
