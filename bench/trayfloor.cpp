// The floor of the idle figures: the smallest Qt Widgets program with a tray
// icon, nothing of Postlark in it. With --blink it alternates two icons every
// 750 ms, as Postlark does while mail waits. With --window it first shows a
// small window with fields, as a login window is, and hides it once it is on
// screen: what a Qt program keeps of a window it has shown. tray-session.sh
// measures it beside the program.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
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
    QDialog window;
    if (app.arguments().contains(QStringLiteral("--window"))) {
        window.setWindowTitle(QStringLiteral("Floor"));
        auto* form = new QFormLayout(&window);
        form->addRow(new QLabel(QStringLiteral("A window with fields, as a login window is.")));
        form->addRow(QStringLiteral("User:"), new QLineEdit);
        auto* password = new QLineEdit;
        password->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("Password:"), password);
        auto* address = new QComboBox;
        address->setEditable(true);
        form->addRow(QStringLiteral("Address:"), address);
        form->addRow(new QPushButton(QStringLiteral("OK")));
        window.show();
        QTimer::singleShot(1000, &window, &QDialog::hide);
    }
    return app.exec();
}
