// AppFixture: the whole program on recording doubles and a scripted POP3 server, for the tests.
#pragma once

#include "fakebeeper.h"
#include "fakedialogs.h"
#include "fakelauncher.h"
#include "fakenotificationarea.h"
#include "scriptedpop3server.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class Startup;
class TApplication;
class TForm1;
class TStart;
class TSummary;
class UserOptions;

// The whole program as start-up builds it, on recording doubles, a settings
// file of its own and a scripted POP3 server, with waits made short: 10 ms
// ticks and a time-out of 30 ticks.
class AppFixture
{
public:
    static constexpr int TickMs = 10;
    static constexpr int TimeOutTicks = 30;

    AppFixture();
    ~AppFixture();

    // Starts the program; settingsText, when given, is the store's file as
    // an earlier run left it.
    void create(const QByteArray& settingsText = {});
    // Puts up the login window and waits until it is the active window.
    bool show();

    // Types into the login fields as the user would.
    void typeLogin(const QString& user, const QString& password, const QString& address);
    // Runs the login request that OK has posted, now.
    void deliverLoginRequest();
    // Clicks the login window's OK and runs the login it posts.
    void pressOk();
    // Logs in to the server's mailbox (ann / secret) directly through the
    // login request; true once the window has gone to the tray.
    bool loginToMailbox(const QList<QByteArray>& messages = {});

    // A mail with these header lines (each without its line end) and a body.
    static QByteArray mail(const QList<QByteArray>& headerLines);
    static QByteArray mail(const QString& from, const QString& subject);
    // count mails numbered from first on: "Sender n", "Subject n".
    static QList<QByteArray> mails(int count, int first = 1);
    // An address on which nothing listens.
    static QString closedAddress();

    QString settingsPath() const;
    // Where the run keeps the ids of the mails it announced.
    QString stateFolder() const;
    // The store's file as it is now.
    QString settingsText() const;

    TStart& start() const;
    // The settings window, built by the first call as its first opening does.
    TForm1& form1() const;
    UserOptions& options() const;
    TSummary& summary() const;
    TApplication& app() const;

    FakeDialogs dialogs;
    FakeBeeper beeper;
    FakeLauncher launcher;
    FakeNotificationArea area;
    QTemporaryDir dir;
    ScriptedPop3Server server;
    std::unique_ptr<Startup> startup;
};
