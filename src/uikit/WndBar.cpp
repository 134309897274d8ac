#include "uikit/WndBar.h"

#include <QMainWindow>

CWndBar::CWndBar(QWidget *parent)
    : QDockWidget(parent)
{
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
}

QString CWndBar::objectNameFor(unsigned id)
{
    return QStringLiteral("bar%1").arg(id);
}

bool CWndBar::Create(QMainWindow *frame, QWidget *child, const QString &title, unsigned id,
                     Qt::DockWidgetArea area)
{
    if (!frame)
        return false;
    setObjectName(objectNameFor(id));
    setWindowTitle(title);
    if (child)
        SetChild(child);
    // The frame restored its saved state before its bars existed: a bar made later takes its
    // place from that state (asked before it is added, or it would find itself), and only a bar
    // the state does not know goes to `area` with the default size.
    if (frame->restoreDockWidget(this))
        return true;
    frame->addDockWidget(area, this);
    show(); // a child made after its frame was shown stays hidden until told
    const bool across = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    frame->resizeDocks({this}, {kDefaultSize}, across ? Qt::Vertical : Qt::Horizontal);
    return true;
}

void CWndBar::SetChild(QWidget *child)
{
    setWidget(child);
    if (child && isFloating())
        resize(child->size().expandedTo(QSize(kDefaultSize, kDefaultSize)));
}
