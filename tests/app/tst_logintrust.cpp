// The login window and the security of the connection, against real Dovecot
// servers: a certificate of an authority the program does not know is shown
// with its fingerprint and trusted for its address on request, a changed one
// is refused, and a login that went out unencrypted is told once per address.

#include "appfixture.h"
#include "dovecotfixture.h"
#include "recordingproxy.h"
#include "watch/mailboxwatch.h"

#include "app/start.h"
#include "platform/wait.h"
#include "platform/wsocket.h"
#include "pop3/pop3client.h"
#include "settings/servertrust.h"

#include "settings/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSslCertificate>
#include <QtTest/QTest>

class TestLoginTrust : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void certificateTrustedByItsFingerprint();
    void clearTextToldOncePerAddress();

private:
    void prepare(AppFixture& f, DovecotFixture& server, const QString& address, const QByteArray& settings);
    static QString fingerprintOf(const DovecotFixture& server);

    DovecotFixture m_first;  // STLS with a certificate of its own test CA
    DovecotFixture m_second; // the same, with another CA and certificate
    DovecotFixture m_noTls;
};

void TestLoginTrust::initTestCase()
{
    m_noTls.setSetup(DovecotFixture::Setup::NoTls);
    POSTLARK_START_DOVECOT(m_first);
    POSTLARK_START_DOVECOT(m_second);
    POSTLARK_START_DOVECOT(m_noTls);
}

QString TestLoginTrust::fingerprintOf(const DovecotFixture& server)
{
    const QList<QSslCertificate> chain =
        QSslCertificate::fromPath(server.directory() + QStringLiteral("/server.pem"));
    return chain.isEmpty() ? QString() : TWSocket::FingerprintText(TWSocket::Sha256Of(chain.first()));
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
}

void TestLoginTrust::certificateTrustedByItsFingerprint()
{
    // One address for both servers: what the user sees when the server
    // behind it changes its certificate.
    RecordingProxy relay;
    QVERIFY(relay.listen(QHostAddress::LocalHost, m_first.port()));
    const QString fingerprint = fingerprintOf(m_first);
    QCOMPARE(fingerprint.size(), 95);
    QByteArray settings;
    {
        AppFixture f;
        prepare(f, m_first, relay.address(), {});
        f.dialogs.confirmAnswers = {false};
        f.start().WMLoginRequest();
        QVERIFY(!f.start().LoggedIn());
        QCOMPARE(f.dialogs.messages, QStringList{"Error connecting to the host : " + relay.address()});
        QCOMPARE(f.dialogs.questions.size(), 1);
        const QString question = f.dialogs.questions.first();
        QVERIFY2(question.startsWith(QLatin1String("The server's certificate is not trusted: ")),
                 qPrintable(question));
        QVERIFY2(question.contains(fingerprint), qPrintable(question));
        QVERIFY(question.contains(relay.address()));
        // Declined: nothing stored, and no PASS ever left.
        QVERIFY(!f.settingsText().contains(QLatin1String("CertificateSHA256")));
        QVERIFY(!relay.fromClients().contains("PASS"));

        // Accepted: stored beside the address, and the login tried again.
        f.dialogs.confirmAnswers = {true};
        f.start().WMLoginRequest();
        QCOMPARE(f.dialogs.questions.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(f.start().LoggedIn(), 15000);
        QVERIFY2(f.settingsText().contains(ServerTrust::CertificateValueName(relay.address())),
                 qPrintable(f.settingsText()));
        QVERIFY(f.settingsText().contains(QString(fingerprint).remove(u':').toLower()));
        QVERIFY(!relay.fromClients().contains("PASS"));
        settings = f.settingsText().toUtf8();
    }
    {
        // The next run: the same certificate is accepted without a question.
        AppFixture f;
        prepare(f, m_first, relay.address(), settings);
        f.start().WMLoginRequest();
        QVERIFY(f.start().LoggedIn());
        QVERIFY(f.dialogs.questions.isEmpty());
    }
    {
        // The server behind the address now shows another certificate.
        relay.setTarget(QHostAddress::LocalHost, m_second.port());
        AppFixture f;
        prepare(f, m_second, relay.address(), settings);
        const qsizetype sentBefore = relay.fromClients().size();
        f.start().WMLoginRequest();
        QVERIFY(!f.start().LoggedIn());
        QVERIFY(f.dialogs.questions.isEmpty());
        QCOMPARE(f.dialogs.messages.size(), 2);
        QCOMPARE(f.dialogs.messages.at(0), "Error connecting to the host : " + relay.address());
        QVERIFY2(f.dialogs.messages.at(1).startsWith("The server's certificate for " + relay.address() +
                                                     " is not the one you chose to trust"),
                 qPrintable(f.dialogs.messages.at(1)));
        QVERIFY(f.dialogs.messages.at(1).contains(fingerprintOf(m_second)));
        QVERIFY(!relay.fromClients().mid(sentBefore).contains("USER"));
    }
}

void TestLoginTrust::clearTextToldOncePerAddress()
{
    const QString address = QStringLiteral("127.0.0.1:%1").arg(m_noTls.port());
    const QString notice = "Your password went to " + address + " unencrypted";
    QByteArray settings;
    {
        AppFixture f;
        prepare(f, m_noTls, address, {});
        f.form1().PopUpChkBox->setChecked(false);
        f.start().WMLoginRequest();
        QVERIFY(f.start().LoggedIn());
        QCOMPARE(f.dialogs.messages.size(), 1);
        QVERIFY2(f.dialogs.messages.first().startsWith(notice), qPrintable(f.dialogs.messages.first()));
        settings = f.settingsText().toUtf8();
    }
    {
        AppFixture f;
        prepare(f, m_noTls, address, settings);
        f.form1().PopUpChkBox->setChecked(false);
        f.start().WMLoginRequest();
        QVERIFY(f.start().LoggedIn());
        QVERIFY(f.dialogs.messages.isEmpty());
    }
}

QTEST_MAIN(TestLoginTrust)
#include "tst_logintrust.moc"
