#include "MainToolBar.h"

#include "ToolbarButtons.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

MainToolBar::MainToolBar(const Host &host, QWidget *parent)
    : QToolBar(QStringLiteral("Main Toolbar"), parent)
    , m_host(host)
{
    // The bar layout is stored by name.
    setObjectName(QStringLiteral("band%1").arg(ToolbarButtons::kToolbarBand));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    setFloatable(false);
    setAllowedAreas(Qt::TopToolBarArea | Qt::LeftToolBarArea | Qt::RightToolBarArea);
}

void MainToolBar::setButtons(const QList<uint32_t> &ids)
{
    // The old buttons go later: this may run from a click on one of them.
    for (QAction *action : actions()) {
        removeAction(action);
        action->deleteLater(); // a widget's action takes its button along
    }
    m_ids = ids;
    for (uint32_t id : ids) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        auto *button = new QToolButton(this);
        button->setProperty("commandId", id);
        button->setToolButtonStyle(toolButtonStyle());
        button->setIconSize(iconSize());
        button->setAutoRaise(true);
        // As in any desktop program, Tab goes through the panes, not the tool-bar's buttons.
        button->setFocusPolicy(Qt::NoFocus);
        const ToolbarButtons::Button *row = ToolbarButtons::find(id);
        QAction *action = row ? m_host.actionFor(id) : nullptr;
        if (action) {
            // The prompt goes on the action: the button takes its action's tip again whenever the
            // action changes (a click refreshes the commands' states), and a button whose tip was
            // emptied under the pointer never ends the prompt it began.
            if (m_host.promptFor)
                action->setStatusTip(m_host.promptFor(id));
            button->setDefaultAction(action);
            if (row->style & ToolbarButtons::kDropDown) {
                button->setPopupMode(QToolButton::MenuButtonPopup);
                if (QMenu *menu = m_host.menuFor(id, button))
                    button->setMenu(menu);
            }
        } else {
            button->setEnabled(false); // a blank slot keeps the id's place
        }
        addWidget(button);
    }
}
