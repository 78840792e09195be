// The login window, the checks and the security of the connection, against
// real Dovecot servers behind a relay that keeps the bytes (and, as an
// attacker on the line would, may strip STLS from the server's CAPA): a
// certificate of an unknown authority is shown as a user can check it and
// trusted only on a deliberate Yes, a changed one can be trusted again, a
// server once reached with TLS is never logged in to in the clear, and a
// login in the clear is asked for before the password goes.

#include "appfixture.h"
#include "dovecotfixture.h"
#include "recordingproxy.h"
#include "watch/mailboxwatch.h"

#include "app/start.h"
#include "app/startup.h"
#include "platform/desktopnotifier.h"
#include "platform/wait.h"
#include "platform/wsocket.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "settings/servertrust.h"
#include "settings/settings.h"
#include "tray/trayicon.h"
#include "watch/mailboxwatch.h"
#include "watch/securitytexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSslCertificate>
#include <QtTest/QTest>

namespace {
// A notification server that is always there and keeps what it was shown.
class RecordingNotifier : public INotifier
{
public:
    bool IsAvailable() const override { return true; }
    void Show(const Notice& notice) override { shown.append(notice); }
    void Close() override {}
    QList<Notice> shown;
};
} // namespace

class TestLoginTrust : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void certificateTrustedByItsFingerprint();
    void changedCertificateTrustedAgain();
    void certificateOfAKnownAuthorityReplacesThePin();
    void stripAfterTrustedLogin();
    void stripAtFirstLogin();
    void stripToStrictServer_data();
    void stripToStrictServer();
    void serverWithoutTlsAskedOncePerServer();

private:
    void prepare(AppFixture& f, DovecotFixture& server, const QString& address, const QByteArray& settings);
    // Logs in through relay to m_first, trusting its certificate; the settings file after it.
    QByteArray trustedLogin(RecordingProxy& relay);
    static QString fingerprintOf(const DovecotFixture& server);
    static bool loginOnTheWire(const RecordingProxy& relay, qsizetype from, const DovecotFixture& server);

    DovecotFixture m_first;  // STLS with a certificate of its own test CA
    DovecotFixture m_second; // the same, with another CA and certificate
    DovecotFixture m_noTls;
    DovecotFixture m_strict; // Debian's default: no login in the clear
};

void TestLoginTrust::initTestCase()
{
    m_noTls.setSetup(DovecotFixture::Setup::NoTls);
    // Dovecot counts a client from its own address as secure: 127.0.0.2
    // serving a relay on 127.0.0.3 shows what a remote client meets.
    m_strict.setSetup(DovecotFixture::Setup::SecureLoginsOnly);
    m_strict.setAddress(QStringLiteral("127.0.0.2"));
    POSTLARK_START_DOVECOT(m_first);
    POSTLARK_START_DOVECOT(m_second);
    POSTLARK_START_DOVECOT(m_noTls);
    POSTLARK_START_DOVECOT(m_strict);
}

QString TestLoginTrust::fingerprintOf(const DovecotFixture& server)
{
    const QList<QSslCertificate> chain =
        QSslCertificate::fromPath(server.directory() + QStringLiteral("/server.pem"));
    return chain.isEmpty() ? QString() : TWSocket::FingerprintText(TWSocket::Sha256Of(chain.first()));
}

bool TestLoginTrust::loginOnTheWire(const RecordingProxy& relay, qsizetype from, const DovecotFixture& server)
{
    const QByteArray wire = relay.fromClients().mid(from);
    return wire.contains("USER") || wire.contains("PASS") || wire.contains(server.password().toUtf8());
}

void TestLoginTrust::prepare(AppFixture& f, DovecotFixture& server, const QString& address,
                             const QByteArray& settings)
{
    f.create(settings);
    f.start().Wait1->setInterval(100);
    f.start().watch().client().setTimeOut(50);
    f.start().userid->setText(server.user());
    f.start().password->setText(server.password());
    f.start().Addressc->setEditText(address);
    f.form1().PopUpChkBox->setChecked(false);
}

QByteArray TestLoginTrust::trustedLogin(RecordingProxy& relay)
{
    AppFixture f;
    prepare(f, m_first, relay.address(), {});
    f.dialogs.riskAnswers = {true};
    f.start().WMLoginRequest();
    if (!QTest::qWaitFor([&] { return f.start().LoggedIn(); }, 15000))
        return {};
    return f.settingsText().toUtf8();
}

void TestLoginTrust::certificateTrustedByItsFingerprint()
{
    RecordingProxy relay;
    QVERIFY(relay.listen(QHostAddress::LocalHost, m_first.port()));
    const QString fingerprint = fingerprintOf(m_first);
    QCOMPARE(fingerprint.size(), 95);
    QByteArray settings;
    {
        AppFixture f;
        prepare(f, m_first, relay.address(), {});
        // The user presses Enter: the question's default is No.
        f.start().WMLoginRequest();
        QVERIFY(!f.start().LoggedIn());
        // One question, and no box before it.
        QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join(u'\n')));
        QVERIFY(f.dialogs.questions.isEmpty());
        QCOMPARE(f.dialogs.riskQuestions.size(), 1);
        const QString question = f.dialogs.riskQuestions.first();
        QVERIFY2(question.startsWith("The server's certificate for " + relay.address() + " is not trusted: "),
                 qPrintable(question));
        // What a user can check, in words of the program's own.
        for (const QString& part :
             {fingerprint, QStringLiteral("Made out for: "), QStringLiteral("localhost"),
              QStringLiteral("Issued by: "), QStringLiteral("Valid from "), QStringLiteral("this system")})
            QVERIFY2(question.contains(part), qPrintable(part + QLatin1String(" in ") + question));
        QVERIFY2(!question.contains(QLatin1String("locally looked up")), qPrintable(question));
        // Declined: nothing stored, and nothing of the login left.
        QVERIFY(!f.settingsText().contains(QLatin1String("CertificateSHA256")));
        QVERIFY(!loginOnTheWire(relay, 0, m_first));

        // A deliberate Yes: stored for the server, and the login tried again.
        f.dialogs.riskAnswers = {true};
        f.start().WMLoginRequest();
        QCOMPARE(f.dialogs.riskQuestions.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(f.start().LoggedIn(), 15000);
        QVERIFY2(f.settingsText().contains(ServerTrust::CertificateValueName(relay.address())),
                 qPrintable(f.settingsText()));
        QVERIFY(f.settingsText().contains(QString(fingerprint).remove(u':').toLower()));
        // Reached with TLS: from now on it must be.
        QVERIFY(f.settingsText().contains(ServerTrust::TlsValueName(relay.address())));
        QVERIFY(!relay.fromClients().contains("PASS"));
        settings = f.settingsText().toUtf8();
    }
    {
        // The next run, with the address written another way: the same
        // server, the same certificate, no question.
        AppFixture f;
        prepare(f, m_first, "pop3+stls://" + relay.address(), settings);
        f.start().WMLoginRequest();
        QVERIFY(f.start().LoggedIn());
        QVERIFY(f.dialogs.riskQuestions.isEmpty());
        QVERIFY(f.dialogs.messages.isEmpty());
    }
}

void TestLoginTrust::changedCertificateTrustedAgain()
{
    RecordingProxy relay;
    QVERIFY(relay.listen(QHostAddress::LocalHost, m_first.port()));
    const QByteArray settings = trustedLogin(relay);
    QVERIFY(!settings.isEmpty());

    // The server behind the address now shows another certificate.
    relay.setTarget(QHostAddress::LocalHost, m_second.port());
    AppFixture f;
    prepare(f, m_second, relay.address(), settings);
    const qsizetype sentBefore = relay.fromClients().size();
    f.start().WMLoginRequest();
    QVERIFY(!f.start().LoggedIn());
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join(u'\n')));
    QCOMPARE(f.dialogs.riskQuestions.size(), 1);
    const QString question = f.dialogs.riskQuestions.first();
    QVERIFY2(question.startsWith("The server's certificate for " + relay.address() +
                                 " is not the one you chose to trust"),
             qPrintable(question));
    // Old and new, to compare.
    QVERIFY(question.contains(fingerprintOf(m_first)));
    QVERIFY(question.contains(fingerprintOf(m_second)));
    QVERIFY(!loginOnTheWire(relay, sentBefore, m_second));
    QVERIFY(f.settingsText().contains(QString(fingerprintOf(m_first)).remove(u':').toLower()));

    // Trusted again from inside the program, on a deliberate Yes.
    f.dialogs.riskAnswers = {true};
    f.start().WMLoginRequest();
    QTRY_VERIFY_WITH_TIMEOUT(f.start().LoggedIn(), 15000);
    QVERIFY(f.settingsText().contains(QString(fingerprintOf(m_second)).remove(u':').toLower()));
    QVERIFY(!f.settingsText().contains(QString(fingerprintOf(m_first)).remove(u':').toLower()));
}

void TestLoginTrust::certificateOfAKnownAuthorityReplacesThePin()
{
    // The server moved from a certificate of its own, pinned, to one of an
    // authority the system trusts (here the fixture's CA): no question.
    RecordingProxy relay;
    QVERIFY(relay.listen(QHostAddress::LocalHost, m_first.port()));
    AppFixture f;
    prepare(f, m_first, relay.address(), {});
    QVERIFY(f.startup->settings().serverTrust().TrustCertificate(relay.address(), QByteArray(32, 'x')));
    f.start().watch().client().setCaFile(m_first.caFile());
    f.start().WMLoginRequest();
    QVERIFY(f.start().LoggedIn());
    QVERIFY(f.dialogs.riskQuestions.isEmpty());
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY2(!f.settingsText().contains(ServerTrust::CertificateValueName(relay.address())),
             qPrintable(f.settingsText()));
    QVERIFY(f.settingsText().contains(ServerTrust::TlsValueName(relay.address())));
}

void TestLoginTrust::stripAfterTrustedLogin()
{
    RecordingProxy relay;
    QVERIFY(relay.listen(QHostAddress::LocalHost, m_first.port()));
    const QByteArray settings = trustedLogin(relay);
    QVERIFY(!settings.isEmpty());
    {
        AppFixture f;
        prepare(f, m_first, relay.address(), settings);
        RecordingNotifier notifier;
        f.start().setNotifier(&notifier);
        f.form1().Notify->setChecked(true);
        f.start().WMLoginRequest();
        QVERIFY(f.start().LoggedIn());
        QVERIFY(!f.start().watch().lastCheckFailed());

        // From now on an attacker strips STLS.
        relay.setStripStls(true);
        const qsizetype sentBefore = relay.fromClients().size();
        f.start().Timer1Timer();
        QVERIFY(f.start().watch().lastCheckFailed());
        QCOMPARE(f.start().Tray->Hint(),
                 QStringLiteral("Mail check failed : encryption expected, none offered"));
        QVERIFY(f.dialogs.messages.isEmpty());
        QCOMPARE(notifier.shown.size(), 1);
        QVERIFY2(notifier.shown.first().body.contains(QLatin1String("expected an encrypted connection")),
                 qPrintable(notifier.shown.first().body));
        // The next tick: the same stop, no second notice.
        f.start().Timer1Timer();
        QCOMPARE(notifier.shown.size(), 1);
        QCOMPARE(relay.fromClients().mid(sentBefore), QByteArray("CAPA\r\nCAPA\r\n"));

        // Check Now: one box, in words.
        f.start().CheckNow1Click();
        QCOMPARE(f.dialogs.messages.size(), 1);
        QVERIFY2(f.dialogs.messages.first().startsWith("Postlark expected an encrypted connection to " +
                                                       relay.address()),
                 qPrintable(f.dialogs.messages.first()));
        QVERIFY(!loginOnTheWire(relay, sentBefore, m_first));
    }
    {
        // The next run's login: refused before USER, told in a box.
        AppFixture f;
        prepare(f, m_first, relay.address(), settings);
        const qsizetype sentBefore = relay.fromClients().size();
        f.start().WMLoginRequest();
        QVERIFY(!f.start().LoggedIn());
        QCOMPARE(f.dialogs.messages.size(), 1);
        QVERIFY(f.dialogs.messages.first().contains(QLatin1String("may be trying to read your password")));
        QVERIFY(f.dialogs.riskQuestions.isEmpty());
        QCOMPARE(relay.fromClients().mid(sentBefore), QByteArray("CAPA\r\n"));
    }
}

void TestLoginTrust::stripAtFirstLogin()
{
    RecordingProxy relay;
    QVERIFY(relay.listen(QHostAddress::LocalHost, m_first.port()));
    relay.setStripStls(true);
    AppFixture f;
    prepare(f, m_first, relay.address(), {});
    // Enter alone answers No: nothing of the login goes.
    f.start().WMLoginRequest();
    QVERIFY(!f.start().LoggedIn());
    QCOMPARE(f.dialogs.riskQuestions,
             QStringList{"This server offers no encryption: your password would travel in the clear. Log in "
                         "anyway?"});
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(relay.fromClients(), QByteArray("CAPA\r\n"));
    QVERIFY(!f.settingsText().contains(ServerTrust::ClearTextValueName(relay.address())));
}

void TestLoginTrust::stripToStrictServer_data()
{
    QTest::addColumn<bool>("logInAnyway");
    QTest::newRow("Enter alone") << false;
    QTest::newRow("log in anyway") << true;
}

void TestLoginTrust::stripToStrictServer()
{
    QFETCH(bool, logInAnyway);
    RecordingProxy relay;
    QVERIFY(relay.listen(QHostAddress(m_strict.address()), m_strict.port(),
                         QHostAddress(QStringLiteral("127.0.0.3"))));
    relay.setStripStls(true);
    AppFixture f;
    prepare(f, m_strict, relay.address(), {});
    if (logInAnyway)
        f.dialogs.riskAnswers = {true};
    f.start().WMLoginRequest();
    QVERIFY(!f.start().LoggedIn());
    QCOMPARE(f.dialogs.riskQuestions.size(), 1);
    const QByteArray wire = relay.fromClients();
    QVERIFY2(!wire.contains("PASS"), wire.constData());
    QVERIFY(!wire.contains(m_strict.password().toUtf8()));
    if (!logInAnyway) {
        QCOMPARE(wire, QByteArray("CAPA\r\n"));
        QVERIFY(f.dialogs.messages.isEmpty());
        return;
    }
    // The server refused the user name in the clear: no wrong password.
    QCOMPARE(f.dialogs.messages, QStringList{SecurityTexts::ClearTextRefusedMessage(relay.address())});
    QVERIFY(f.dialogs.messages.first().contains(QLatin1String("accepts logins only over an encrypted")));
    QCOMPARE(f.start().password->text(), m_strict.password());
}

void TestLoginTrust::serverWithoutTlsAskedOncePerServer()
{
    const QString address = QStringLiteral("127.0.0.1:%1").arg(m_noTls.port());
    QByteArray settings;
    {
        AppFixture f;
        prepare(f, m_noTls, address, {});
        f.dialogs.riskAnswers = {true};
        f.start().WMLoginRequest();
        QVERIFY(f.start().LoggedIn());
        QCOMPARE(f.dialogs.riskQuestions.size(), 1);
        QVERIFY(f.dialogs.messages.isEmpty());
        QVERIFY(f.settingsText().contains(ServerTrust::ClearTextValueName(address)));
        QVERIFY(!f.settingsText().contains(ServerTrust::TlsValueName(address)));
        settings = f.settingsText().toUtf8();
    }
    {
        // The answer holds for the server however its address is written.
        AppFixture f;
        prepare(f, m_noTls, "pop3://" + address, settings);
        f.start().WMLoginRequest();
        QVERIFY(f.start().LoggedIn());
        QVERIFY(f.dialogs.riskQuestions.isEmpty());
        QVERIFY(f.dialogs.messages.isEmpty());
    }
}

QTEST_MAIN(TestLoginTrust)
#include "tst_logintrust.moc"
