#pragma once

#include <QDialog>
#include <QList>

#include <cstdint>

class QListWidget;
class QListWidgetItem;

// Lets the user choose and order the main toolbar's buttons: the buttons not on the toolbar
// (and a separator) on the left, the toolbar's on the right. Reset brings back the default set;
// Help shows the interface page. The caller takes ids() when the dialog closes. UI thread only.
class ToolbarCustomizeDialog final : public QDialog {
    Q_OBJECT
public:
    ToolbarCustomizeDialog(const QList<uint32_t> &current, QWidget *parent = nullptr);

    QList<uint32_t> ids() const;

    // The steps the buttons take, for keyboard use and tests.
    void addSelected();
    void removeSelected();
    void moveSelected(int step);
    void reset();

private:
    void fillAvailable();
    void appendCurrent(uint32_t id, int row);
    void updateButtons();
    static QListWidgetItem *makeItem(uint32_t id, int tableRow);

    QListWidget *m_available;
    QListWidget *m_current;
    QList<QWidget *> m_selectionButtons; // add, remove, up, down
};
