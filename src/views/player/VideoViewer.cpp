#include "VideoViewer.h"

#include "platform/threads/HandOff.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QPalette>
#include <QWindow>

VideoViewer::VideoViewer(QWidget *owner)
    : QWidget(nullptr, Qt::Window)
    , m_owner(owner)
{
    setWindowTitle(QStringLiteral("Plintor Video Viewer"));
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent); // the video sink paints it, not Qt
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    resize(640, 360);
    m_window = uintptr_t(winId());
}

uintptr_t VideoViewer::prepareForVideo()
{
    QMetaObject::invokeMethod(
        this,
        platform::handOff([this] {
            // Stays in front of its window, as a window that belonged to it would; the link is
            // between the system windows only, so no widget of the owner becomes native.
            if (m_owner && m_owner->windowHandle() && windowHandle())
                windowHandle()->setTransientParent(m_owner->windowHandle());
            show();
            raise();
        }),
        Qt::QueuedConnection);
    return m_window;
}

void VideoViewer::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}
