// Another program on the real-display tests' X display, as a user has beside Plintor: it owns
// the clipboard or starts a drag, through the X server like any desktop program.
//
//   displaypeer clipboard FILE  puts the picture in FILE on the clipboard, says "ready" once it
//                               owns it and keeps serving it until it is ended;
//   displaypeer offer TYPE FILE the same with FILE's bytes as they are, offered as TYPE alone
//                               (a program that puts a picture on the clipboard as BMP or JPEG);
//   displaypeer drag URL        shows a small window; says "at X Y" (its middle on the screen)
//                               each time it is shown or moved; a left press in it starts a
//                               drag carrying URL as a link (text/uri-list), and once the drag
//                               ends it says "dropped ACTION" (0: refused) and ends.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class DragSource final : public QWidget {
public:
    explicit DragSource(const QUrl &url)
        : m_url(url)
    {
        setWindowTitle(QStringLiteral("Drag source"));
        setFixedSize(160, 120);
    }

protected:
    void showEvent(QShowEvent *) override { tellWhere(); }
    void moveEvent(QMoveEvent *) override { tellWhere(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto *data = new QMimeData;
        data->setUrls({m_url});
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        say("dropped " + QByteArray::number(int(done)));
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    void tellWhere()
    {
        const QPoint middle = mapToGlobal(rect().center());
        say("at " + QByteArray::number(middle.x()) + ' ' + QByteArray::number(middle.y()));
    }

    QUrl m_url;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool offer = arguments.size() == 4 && arguments.at(1) == QLatin1String("offer");
    if (arguments.size() != 3 && !offer)
        return 2;
    if (arguments.at(1) == QLatin1String("clipboard") || offer) {
        if (offer) {
            QFile file(arguments.at(3));
            if (!file.open(QIODevice::ReadOnly))
                return 3;
            auto *data = new QMimeData;
            data->setData(arguments.at(2), file.readAll());
            QApplication::clipboard()->setMimeData(data);
        } else {
            const QImage image(arguments.at(2));
            if (image.isNull())
                return 3;
            QApplication::clipboard()->setImage(image);
        }
        // Ownership is taken through the X server; it is ours once the server has said so.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&poll] {
            if (QApplication::clipboard()->ownsClipboard()) {
                poll.stop();
                say("ready");
            }
        });
        poll.start(10);
        return app.exec();
    }
    if (arguments.at(1) == QLatin1String("drag")) {
        DragSource source(QUrl(arguments.at(2)));
        source.show();
        return app.exec();
    }
    return 2;
}
