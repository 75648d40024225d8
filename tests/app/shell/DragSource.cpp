// Another program's drag, for the drop tests: a small window of its own
// that starts dragging the file URLs given on its command line when a
// button is pressed over it. It draws no text (no fonts needed) and says on
// standard output where it is once it is on the screen ("at X Y W H") and
// how the drag ended ("done ACTION"), then quits. It quits by itself after
// a minute in any case.
//
//     DragSource [--at X Y] file...

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

class SourceWindow : public QRasterWindow {
public:
    explicit SourceWindow(QList<QUrl> urls) : m_urls(std::move(urls)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 120, 200));
        if (m_told)
            return;
        m_told = true;
        const QPoint at = mapToGlobal(QPoint(0, 0));
        std::printf("at %d %d %d %d\n", at.x(), at.y(), width(), height());
        std::fflush(stdout);
    }

    void mousePressEvent(QMouseEvent*) override
    {
        auto* mime = new QMimeData;
        mime->setUrls(m_urls);
        QDrag drag(this);
        drag.setMimeData(mime);
        const Qt::DropAction action = drag.exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("done %d\n", int(action));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QGuiApplication::quit);
    }

private:
    QList<QUrl> m_urls;
    bool m_told = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QPoint at(0, 0);
    if (arguments.size() >= 3 && arguments.front() == QStringLiteral("--at")) {
        at = QPoint(arguments[1].toInt(), arguments[2].toInt());
        arguments = arguments.mid(3);
    }
    QList<QUrl> urls;
    for (const QString& file : std::as_const(arguments))
        urls.append(QUrl::fromLocalFile(file));
    SourceWindow window(urls);
    window.setFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(QRect(at, QSize(96, 96)));
    window.show();
    QTimer::singleShot(60000, &application, &QGuiApplication::quit);
    return application.exec();
}
