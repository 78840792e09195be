// SignInFixture: our authorization server and a real Dovecot that takes its tokens, for the program's sign-in
// tests.
#pragma once

#include "dovecotfixture.h"
#include "oauthtestserver.h"
#include "settingstestenv.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class TStart;
class TestBrowser;

// The settings file of a user who signs in with the provider as "tester",
// at a mail server the provider table does not know.
struct SignInSettings
{
    QString address = {};                     // the mail server; empty: the fixture's Dovecot
    QByteArray scope = "mail offline_access"; // as the user entered it
    QByteArray endpointHost = "127.0.0.1";    // the name the authorization server's addresses use
    bool endpoints = true;                    // its addresses entered on the Sign-in page
    bool clientId = true;                     // the registration's client id entered
};

// The provider and the mailbox of the sign-in tests: an OAuthTestServer, and
// a real Dovecot that checks every token at it, with the account "tester"
// (its password is "not the way in") and one mail, from Ann, "Hello" (and
// the account of secondUser() with a mail of its own). Each
// test function starts with the authorization server answering as it does
// by default (its tokens and counts stay) and with private settings folders
// for the key file.
//
// Typical use:
//     initTestCase(): POSTLARK_START_SIGN_IN(m_signIn);
//     init():         m_signIn.init();
//     cleanup():      m_signIn.cleanup();
class SignInFixture
{
public:
    // The account's password at the Dovecot, for a login without the sign-in.
    static QString password() { return QStringLiteral("not the way in"); }
    // A second account at the Dovecot, "kim", with one mail from Bo, "Hi Kim",
    // for a second mailbox that signs in.
    static QString secondUser() { return QStringLiteral("kim"); }
    static QString secondPassword() { return QStringLiteral("kim has a way in"); }

    bool start();
    QString errorString() const { return m_error; }
    void init();
    void cleanup();

    // The Dovecot's plain port, as the login window takes it.
    QString dovecotAddress() const;
    QByteArray settingsText(const SignInSettings& settings = {}) const;
    // The program's login window on these servers: the sign-in through
    // browser, the client trusting the Dovecot's certificate, waits made
    // short; every line of the POP3 trace in *trace, when given.
    void prepare(TStart& start, TestBrowser& browser, QStringList* trace = nullptr) const;

    OAuthTestServer authorization;
    DovecotFixture dovecot;

private:
    std::unique_ptr<SettingsTestEnv> m_env;
    QString m_error;
};

// Skips the whole test case when Dovecot is not installed; fails it when a
// server does not start.
#define POSTLARK_START_SIGN_IN(fixture) POSTLARK_START_DOVECOT(fixture)
