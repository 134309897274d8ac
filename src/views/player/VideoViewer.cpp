#include "VideoViewer.h"

#include "platform/HandOff.h"

#include <QMetaObject>
#include <QPalette>

VideoViewer::VideoViewer(QWidget *owner)
    : QWidget(owner, Qt::Window)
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
            show();
            raise();
        }),
        Qt::QueuedConnection);
    return m_window;
}
