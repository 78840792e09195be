// DovecotFixture: a real Dovecot POP3 server of the test's own, on free loopback ports.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QtTest/QTest>

// A real Dovecot POP3 server for one test executable, started by
// tests/scripts/dovecot-fixture.sh in a temporary directory of its own, on
// free loopback ports: plain POP3 on port(), implicit TLS on tlsPort() with a
// certificate for "localhost" and 127.0.0.1 signed by the CA in caFile().
// Every instance has its own directory, ports and users, so test executables
// may run side by side. The server is stopped, by its PID, in the destructor;
// if the test process dies first, the script's watchdog stops it.
//
// Typical use, in initTestCase():
//     POSTLARK_START_DOVECOT(m_dovecot);
class DovecotFixture
{
public:
    DovecotFixture();
    ~DovecotFixture();
    DovecotFixture(const DovecotFixture&) = delete;
    DovecotFixture& operator=(const DovecotFixture&) = delete;

    // False when the server program is not installed: the test is skipped.
    static bool isAvailable();

    // Adds an account; only before start(). Without any, start() adds user()
    // with a random password().
    void addUser(const QString& name, const QString& password);

    // Lets logins also use SASL XOAUTH2 and OAUTHBEARER, with the tokens
    // checked at this OAuth 2.0 introspection endpoint; only before start().
    void setOAuth2Introspection(const QString& url) { m_oauth2Introspection = url; }
    // The server's set-up; only before start(). By default it listens on
    // 127.0.0.1, offers STLS on the plain port and accepts logins in the clear.
    enum class Setup
    {
        StlsOffered,      // TLS on both ports, clear-text logins accepted
        SecureLoginsOnly, // Debian's default: a login in the clear is refused
        NoTls,            // "ssl = no": no STLS and no implicit TLS port
    };
    void setSetup(Setup setup) { m_setup = setup; }
    // One login process for every connection instead of one each, as servers
    // set up for many clients run: TLS sessions can then be resumed. Only
    // before start().
    void setLoginProcessesKept(bool kept) { m_loginProcessesKept = kept; }
    // A loopback address such as 127.0.0.2: Dovecot counts a client whose
    // address is the server's own as secure, whatever the connection.
    void setAddress(const QString& address) { m_address = address; }
    QString address() const { return m_address; }
    // "address:port" of the plain port, for TPop3Client::setHost().
    QString hostAndPort() const { return m_address + QLatin1Char(':') + QString::number(m_port); }

    bool start();
    void stop();
    bool isRunning() const { return m_running; }
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    // 0 with Setup::NoTls.
    quint16 tlsPort() const { return m_tlsPort; }
    QString caFile() const { return m_caFile; }
    // The first account.
    QString user() const;
    QString password() const;

    // Puts a mail (the raw message text, as the server shall hand it out) into
    // the user's Maildir/new/ under a unique name and has the server number it
    // at once: mails are numbered in the order they were added. Returns the
    // file's path, empty on failure (see errorString()).
    QString addMail(const QString& user, const QByteArray& rawMessageText);
    // Puts many mails into the user's Maildir/new/ as addMail() does, and has
    // the server number them once, in this order: it numbers new mails by
    // their names, which follow the order of adding. For big mailboxes,
    // where a numbering per mail would take minutes. False on failure (see
    // errorString()).
    bool addMails(const QString& user, const QList<QByteArray>& rawMessageTexts);
    // Mails the server holds for the user (new/ and cur/): a DELE followed by
    // QUIT lowers it.
    int mailCount(const QString& user) const;

    QString directory() const { return m_dir.path() + QStringLiteral("/server"); }
    QString logText() const;

private:
    struct Account
    {
        QString name;
        QString password;
    };
    QString maildir(const QString& user) const;
    // Writes one mail into new/ under a name that sorts after every earlier
    // one; its path, or empty with m_error set.
    QString writeMail(const QString& base, const QDateTime& stamp, const QByteArray& rawMessageText);
    bool numberNewMails(const QString& user);

    QTemporaryDir m_dir;
    QList<Account> m_accounts;
    QString m_error;
    QString m_caFile;
    QString m_oauth2Introspection;
    Setup m_setup = Setup::StlsOffered;
    bool m_loginProcessesKept = false;
    QString m_address = QStringLiteral("127.0.0.1");
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    bool m_running = false;
    int m_mailSerial = 0;
};

// Skips the whole test case with a clear message when Dovecot is not
// installed; fails it when the server does not start.
#define POSTLARK_START_DOVECOT(fixture)                                                                      \
    do {                                                                                                     \
        if (!DovecotFixture::isAvailable())                                                                  \
            QSKIP("/usr/sbin/dovecot is not installed (Debian packages dovecot-core and "                    \
                  "dovecot-pop3d; scripts/test.sh installs them)");                                          \
        QVERIFY2((fixture).start(), qPrintable((fixture).errorString()));                                    \
    } while (false)
