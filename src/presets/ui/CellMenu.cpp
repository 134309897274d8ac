/*
 * Shows a fixed-width popup under a table cell and writes the chosen entry's text into that cell.
 * It returns the chosen action's id, or 0. One process-wide timer, shared by both functions,
 * refuses a new menu within kCellMenuDebounceMs of the last one closing.
 */
#include "CellMenu.h"

#include "uikit/MenuFixedWidth.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableWidget>

namespace Presets {

namespace {
// When the last cell menu closed; UI thread only.
QElapsedTimer &lastClosed()
{
    static QElapsedTimer timer;
    return timer;
}
} // namespace

int ShowCellMenu(QTableWidget *list, int row, int column, const QStringList &texts)
{
    if (!list)
        return 0;
    MiscMFC::CMenuFixedWidth menu(list->columnWidth(column), list);
    int id = 0;
    for (const QString &text : texts) {
        // The id is the 1-based position in texts, separators included, so {"A", "--", "B"} gives
        // A id 1 and B id 3.
        ++id;
        if (text.startsWith(QLatin1String("--")))
            menu.addSeparator();
        else
            menu.addAction(text)->setData(id);
    }
    return TrackCellMenu(list, row, column, &menu);
}

int TrackCellMenu(QTableWidget *list, int row, int column, QMenu *menu)
{
    if (!list || !menu || menu->isEmpty())
        return 0;
    if (lastClosed().isValid() && lastClosed().elapsed() < kCellMenuDebounceMs)
        return 0;
    list->setCurrentCell(row, column);
    const QRect cell = list->visualRect(list->model()->index(row, column));
    QAction *chosen = menu->exec(list->viewport()->mapToGlobal(cell.bottomLeft()));
    // The timer restarts whether or not an entry was chosen.
    lastClosed().start();
    int id = 0;
    if (chosen) {
        id = chosen->data().toInt();
        // Only the text before the first tab is written into the cell.
        const QString text = chosen->text().section(u'\t', 0, 0);
        if (QTableWidgetItem *item = list->item(row, column))
            item->setText(text);
        else
            list->setItem(row, column, new QTableWidgetItem(text));
    }
    list->viewport()->update();
    return id;
}

} // namespace Presets
