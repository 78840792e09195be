/*
 * Runs the program inside a test, with doubles in place of its dialogs, beeper, launcher and tray
 * area. The constructor makes the scripted server listen, so its address is known when create()
 * builds the Startup and allows that address clear-text logins. The login helpers and accessors
 * reach through startup, so create() has to come before them. A login goes either through a mouse
 * click and its posted request or straight to the login window's methods.
 */
#include "appfixture.h"

#include "app/start.h"
#include "app/startup.h"
#include "platform/application.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "settings/servertrust.h"
#include "settings/settings.h"
#include "watch/mailboxwatch.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QtTest/QTest>

AppFixture::AppFixture()
{
    server.listen();
}

AppFixture::~AppFixture()
{
    // A program that has not ended needs no extra step: startup is the last member declared, so it
    // is destroyed before the doubles and the server.
    if (!startup || !app().Terminated())
        return;
    startup.reset();
    // Ending the program stops every event loop until the application's own
    // loop runs again; one short run of it lets the next test's waits turn.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

void AppFixture::create(const QByteArray& settingsText)
{
    // The file has to be there before Startup is built; with empty text none is written, as on a
    // first run.
    if (!settingsText.isEmpty()) {
        QFile file(settingsPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(settingsText);
    }
    startup =
        std::make_unique<Startup>(Services{dialogs, beeper, launcher, area, settingsPath(), stateFolder()});
    // The scripted server has no TLS. The question whether to log in to it
    // in the clear comes once per server; it counts as answered Yes, so that
    // each test sees only the boxes of its own subject.
    startup->settings().serverTrust().AllowClearText(server.address());
    start().Wait1->setInterval(TickMs);
    start().watch().client().setTimeOut(TimeOutTicks);
}

bool AppFixture::show()
{
    startup->Show();
    return QTest::qWaitForWindowActive(&start());
}

void AppFixture::typeLogin(const QString& user, const QString& password, const QString& address)
{
    // keyClicks() adds to what a field already holds, so each one is emptied first.
    start().userid->clear();
    QTest::keyClicks(start().userid, user);
    start().password->clear();
    QTest::keyClicks(start().password, password);
    start().Addressc->lineEdit()->clear();
    QTest::keyClicks(start().Addressc->lineEdit(), address);
}

void AppFixture::deliverLoginRequest()
{
    // Only this window's events of this type are delivered, and within the call, so the outcome
    // can be checked right after it.
    QCoreApplication::sendPostedEvents(&start(), TStart::WM_LOGIN_REQUEST);
}

void AppFixture::pressOk()
{
    QTest::mouseClick(start().ok, Qt::LeftButton);
    deliverLoginRequest();
}

bool AppFixture::loginToMailbox(const QList<QByteArray>& messages)
{
    // The mailbox has to accept the same name and password that are put into the fields below.
    server.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"), messages);
    start().userid->setText(QStringLiteral("ann"));
    start().password->setText(QStringLiteral("secret"));
    start().Addressc->setEditText(server.address());
    start().FormActivate();
    start().WMLoginRequest();
    return start().LoggedIn();
}

QByteArray AppFixture::mail(const QList<QByteArray>& headerLines)
{
    QByteArray text;
    for (const QByteArray& line : headerLines)
        text += line + "\r\n";
    // The empty line ends the headers: one line "From: a" gives "From: a\r\n\r\nHello there.\r\n".
    return text + "\r\nHello there.\r\n";
}

QByteArray AppFixture::mail(const QString& from, const QString& subject)
{
    return mail({"From: " + from.toUtf8(), "Subject: " + subject.toUtf8()});
}

QList<QByteArray> AppFixture::mails(int count, int first)
{
    // mails(2, 5) gives the mails numbered 5 and 6.
    QList<QByteArray> list;
    for (int i = first; i < first + count; ++i)
        list.append(mail(QStringLiteral("Sender %1").arg(i), QStringLiteral("Subject %1").arg(i)));
    return list;
}

QString AppFixture::closedAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // The port is read before close(), as a closed server reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

QString AppFixture::stateFolder() const
{
    return dir.path() + QStringLiteral("/state/postlark");
}

QString AppFixture::settingsPath() const
{
    return dir.filePath(QStringLiteral("PLK_Postlark.ini"));
}

QString AppFixture::settingsText() const
{
    // A file that cannot be opened, such as one not yet written, reads as empty text.
    QFile file(settingsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

TStart& AppFixture::start() const
{
    return startup->start();
}

TForm1& AppFixture::form1() const
{
    return startup->form1();
}

UserOptions& AppFixture::options() const
{
    return startup->options();
}

TSummary& AppFixture::summary() const
{
    return startup->summary();
}

TApplication& AppFixture::app() const
{
    return startup->application();
}
