// The floor of the idle figures: the smallest Qt Widgets program with a tray
// icon, nothing of Postlark in it. With --blink it alternates two icons every
// 750 ms, as Postlark does while mail waits. tray-session.sh measures it
// beside the program.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

QIcon plainIcon(const QColor& colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QIcon first = plainIcon(Qt::darkBlue);
    const QIcon second = plainIcon(Qt::darkYellow);
    QSystemTrayIcon tray(first);
    tray.setToolTip(QStringLiteral("There is [ 1 ] mail waiting for you"));
    tray.show();
    QTimer blink;
    bool phase = false;
    QObject::connect(&blink, &QTimer::timeout, [&] {
        phase = !phase;
        tray.setIcon(phase ? second : first);
    });
    if (app.arguments().contains(QStringLiteral("--blink")))
        blink.start(750);
    return app.exec();
}
