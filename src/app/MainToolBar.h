#pragma once

#include <QList>
#include <QToolBar>

#include <cstdint>
#include <functional>

class QMenu;

// The main toolbar: one button per command id of its list (0 a separator), pictures above
// labels, drop-down buttons with a menu beside the button. An id the button table does not know
// keeps an empty slot, so the list survives as it was stored. Buttons run their command's
// action, so they follow its enabled state and check mark; each carries its id in the property
// "commandId". UI thread only.
class MainToolBar final : public QToolBar {
    Q_OBJECT
public:
    struct Host {
        std::function<QAction *(uint32_t id)> actionFor;        // the command's action
        std::function<QMenu *(uint32_t id, QWidget *)> menuFor; // a drop-down button's menu
        std::function<QString(uint32_t id)> promptFor;          // the status text on hover
    };

    MainToolBar(const Host &host, QWidget *parent = nullptr);

    void setButtons(const QList<uint32_t> &ids);
    const QList<uint32_t> &buttons() const { return m_ids; }

private:
    Host m_host;
    QList<uint32_t> m_ids;
};
