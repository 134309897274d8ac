/*
 * A tab page that paints itself with the application's Base and Text colours and hands
 * DoDataExchange to an owner callback. The colours are applied again whenever the application
 * palette changes.
 */
#include "uikit/DialogTabPage.h"

#include <QApplication>
#include <QEvent>

namespace MiscMFC {

CDialogTabPage::CDialogTabPage(QWidget *parent)
    : QWidget(parent)
{
    // Without auto-fill the Window colour set below would not be painted.
    setAutoFillBackground(true);
    applyColours();
}

void CDialogTabPage::DoDataExchange(bool save)
{
    if (m_exchange)
        m_exchange(save);
}

void CDialogTabPage::applyColours()
{
    // The system's window colours, not the dialog face, whatever the page inherits.
    const QPalette system = QApplication::palette();
    QPalette look = palette();
    look.setColor(QPalette::Window, system.color(QPalette::Base));
    look.setColor(QPalette::WindowText, system.color(QPalette::Text));
    setPalette(look);
}

void CDialogTabPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
    QWidget::changeEvent(event);
}

} // namespace MiscMFC
