#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget login;
    login.setWindowTitle(QStringLiteral("Postlark"));
    login.show();
    return app.exec();
}
