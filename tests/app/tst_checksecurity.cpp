// What the login and the checks tell of a connection stopped for its
// security, against the scripted server: the TLS failures that are no
// certificate's, named for what they were; a changed certificate in a timer
// check's tooltip and as the question of the next Check Now; and response
// codes in the program's words outside the login too.
#include "appfixture.h"
#include "recordingproxy.h"
#include "scriptedpop3server.h"

#include "app/start.h"
#include "app/startup.h"
#include "platform/wait.h"
#include "platform/wsocket.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "settings/servertrust.h"
#include "settings/settings.h"
#include "tray/trayicon.h"
#include "watch/mailboxwatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {
// Plays servers whose encryption, certificate or login reply goes wrong and checks in which words,
// and in which place, the user learns of it. A failed login tells it in one box, a timer check
// only in the tray hint, and Check Now may ask a risk question. The TLS cases build on this
// capability list, which offers STLS, and use certificates that initTestCase makes once for all
// tests. Beyond the words, the tests check that no user name goes out after a failed encryption
// and that a pinned certificate changes only after a Yes.
const QString CapaWithStls = QStringLiteral("S: +OK ready\nC: CAPA\nS: +OK\nS: USER\nS: STLS\nS: .\n");

// Gives the hash of the first certificate in the file, in the form the trust settings store. An
// unreadable file gives an empty array, since there is no first certificate to take.
QByteArray sha256Of(const QString& pemFile)
{
    const QList<QSslCertificate> certificate = QSslCertificate::fromPath(pemFile);
    return certificate.isEmpty() ? QByteArray() : TWSocket::Sha256Of(certificate.first());
}
} // namespace

class TestCheckSecurity : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tlsFailuresNamedAtLogin_data();
    void tlsFailuresNamedAtLogin();
    void changedCertificateInATimerCheck();
    void responseCodesOfATimerCheck_data();
    void responseCodesOfATimerCheck();

private:
    void typeLogin(AppFixture& f, const QString& address);

    // Two directories, so that two servers can have different certificates. They last as long as
    // the test object and are deleted with it.
    QTemporaryDir m_first, m_second;
};

// Writes cert.pem and key.pem into both directories before the first test. If this fails, Qt Test
// runs none of the test functions, which could not start their servers anyway.
void TestCheckSecurity::initTestCase()
{
    QString problem;
    QVERIFY2(ScriptedPop3Server::createTestCertificate(m_first.path(), &problem), qPrintable(problem));
    QVERIFY2(ScriptedPop3Server::createTestCertificate(m_second.path(), &problem), qPrintable(problem));
}

// Only fills in the login window; the caller starts the login with WMLoginRequest. Pop-ups are
// switched off so that no box for new mail mixes with the messages the tests count.
void TestCheckSecurity::typeLogin(AppFixture& f, const QString& address)
{
    f.start().userid->setText(QStringLiteral("ann"));
    f.start().password->setText(QStringLiteral("secret"));
    f.start().Addressc->setEditText(address);
    f.form1().PopUpChkBox->setChecked(false);
}

void TestCheckSecurity::tlsFailuresNamedAtLogin_data()
{
    QTest::addColumn<QString>("afterCapa");
    QTest::addColumn<QString>("told"); // after the address
    // The server offers STLS and then declines it. The login must stop there and not go on
    // unencrypted.
    QTest::newRow("STLS refused") << "C: STLS\nS: -ERR [SYS/TEMP] not now\n"
                                  << " refused to start encryption (STLS), so your password was not sent.";
    // The reply to STLS brings a further plain line ahead of the handshake. If it were kept, it
    // could later be read as an answer that came through the encryption.
    QTest::newRow("planted bytes") << "C: STLS\nR: +OK\\r\\n+OK planted\\r\\n\nTLS\n"
                                   << " could not be set up: the server's answer was not TLS";
    QTest::newRow("garbled handshake") << "C: STLS\nS: +OK\nS: this is no TLS at all, just text\n"
                                       << " could not be set up: the server's answer was not TLS";
    QTest::newRow("stalled handshake") << "C: STLS\nS: +OK\nSTALL\n"
                                       << " could not be set up: the handshake did not finish in time";
    // The expected text breaks off in mid-sentence; the test looks for it with contains, so the
    // rest is left open.
    QTest::newRow("closed in the handshake")
        << "C: STLS\nS: +OK\nCLOSE\n"
        << " could not be set up: the server ended the connection during";
}

void TestCheckSecurity::tlsFailuresNamedAtLogin()
{
    QFETCH(QString, afterCapa);
    QFETCH(QString, told);
    ScriptedPop3Server server;
    QVERIFY(server.listenStls(m_first.filePath(QStringLiteral("cert.pem")),
                              m_first.filePath(QStringLiteral("key.pem"))));
    // The shared part ends with the capability list, so the row's own lines begin with the
    // client's STLS command.
    server.addScript(CapaWithStls + afterCapa);
    AppFixture f;
    f.create();
    typeLogin(f, server.address());
    f.start().WMLoginRequest();
    QVERIFY(!f.start().LoggedIn());
    // One box, which says what it was: not "Error connecting to the host",
    // not the server's own line.
    QCOMPARE(f.dialogs.messages.size(), 1);
    const QString text = f.dialogs.messages.first();
    // Address and text are searched for as one string, so the box must name the server directly
    // before the reason.
    QVERIFY2(text.contains(server.address() + told), qPrintable(text));
    // These words occur only in the reply of the "STLS refused" row; the other rows pass this line
    // without effort.
    QVERIFY2(!text.contains(QLatin1String("not now")), qPrintable(text));
    // These failures offer no choice to go on regardless, unlike a changed certificate.
    QVERIFY(f.dialogs.riskQuestions.isEmpty());
    // USER goes out before PASS, so if the name was not sent, the password was not either.
    QVERIFY(!server.allReceived().contains("USER ann\r\n"));
    QTRY_VERIFY(f.start().Addressc->hasFocus() || !f.start().isVisible());
}

void TestCheckSecurity::changedCertificateInATimerCheck()
{
    // Two servers with certificates of their own behind one address.
    const QString firstCert = m_first.filePath(QStringLiteral("cert.pem"));
    const QString secondCert = m_second.filePath(QStringLiteral("cert.pem"));
    ScriptedPop3Server first, second;
    QVERIFY(first.listenStls(firstCert, m_first.filePath(QStringLiteral("key.pem"))));
    QVERIFY(second.listenStls(secondCert, m_second.filePath(QStringLiteral("key.pem"))));
    // Both servers know the same account, so the certificate is the only difference the client can
    // meet.
    first.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
    second.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
    // The client knows only the relay's address. Changing the relay's target later swaps the
    // server behind it, while the address that the pin belongs to stays the same.
    RecordingProxy relay;
    QVERIFY(relay.listen(QHostAddress::LocalHost, first.port()));

    AppFixture f;
    f.create();
    // Pins the first certificate in advance, so the login goes through without a question and the
    // later change is the only event.
    QVERIFY(f.startup->settings().serverTrust().TrustCertificate(relay.address(), sha256Of(firstCert)));
    typeLogin(f, relay.address());
    f.start().WMLoginRequest();
    QVERIFY(f.start().LoggedIn());
    QVERIFY(f.dialogs.messages.isEmpty());

    relay.setTarget(QHostAddress::LocalHost, second.port());
    f.start().Timer1Timer();
    // In words that fit the tooltip, and no box.
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("Mail check failed : server certificate changed"));
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(f.dialogs.riskQuestions.isEmpty());

    // Check Now: the question with both fingerprints, No by default; one box at most.
    f.start().CheckNow1Click();
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join(u'\n')));
    QCOMPARE(f.dialogs.riskQuestions.size(), 1);
    QVERIFY(f.dialogs.riskQuestions.first().contains(TWSocket::FingerprintText(sha256Of(firstCert))));
    QVERIFY(f.dialogs.riskQuestions.first().contains(TWSocket::FingerprintText(sha256Of(secondCert))));
    // The question was answered No, so the old pin must still be there. Otherwise the next check
    // would accept the new certificate unasked.
    QCOMPARE(f.startup->settings().serverTrust().PinnedSha256(relay.address()), sha256Of(firstCert));

    // Yes: the new certificate is trusted and the check runs again at once.
    f.dialogs.riskAnswers = {true};
    f.start().CheckNow1Click();
    QCOMPARE(f.startup->settings().serverTrust().PinnedSha256(relay.address()), sha256Of(secondCert));
    // The repeated check may still be running when CheckNow1Click returns, so this line and the
    // next wait for its result.
    QTRY_VERIFY(!f.start().watch().lastCheckFailed());
    QTRY_COMPARE(f.dialogs.messages.size(), 1); // "No new mails for : ann..."
    QVERIFY(f.dialogs.messages.first().startsWith(QLatin1String("No new mails for : ")));
}

// The hint follows the code in brackets, not the words after it, and only if the server announced
// RESP-CODES. The first and last rows both carry [IN-USE]: with RESP-CODES the hint names another
// program, with AUTH-RESP-CODE alone it is the plain refusal.
void TestCheckSecurity::responseCodesOfATimerCheck_data()
{
    QTest::addColumn<QString>("capa");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("hint");
    QTest::newRow("IN-USE, RESP-CODES") << "RESP-CODES"
                                        << "-ERR [IN-USE] Mailbox is locked by another POP3 session"
                                        << "Mail check failed : another program is using the mailbox";
    QTest::newRow("SYS/TEMP, RESP-CODES") << "RESP-CODES"
                                          << "-ERR [SYS/TEMP] Try again"
                                          << "Mail check failed : the mail server has a passing problem";
    QTest::newRow("LOGIN-DELAY, RESP-CODES") << "RESP-CODES"
                                             << "-ERR [LOGIN-DELAY] Wait"
                                             << "Mail check failed : the server asks for fewer logins";
    // Without the announcement the code is just the server's words.
    QTest::newRow("IN-USE, AUTH-RESP-CODE only") << "AUTH-RESP-CODE"
                                                 << "-ERR [IN-USE] locked"
                                                 << "Mail check failed : the server refused the login";
}

void TestCheckSecurity::responseCodesOfATimerCheck()
{
    QFETCH(QString, capa);
    QFETCH(QString, reply);
    QFETCH(QString, hint);
    AppFixture f;
    f.create();
    f.form1().PopUpChkBox->setChecked(false);
    // The login succeeds against the ordinary mailbox first, so the scripted refusal falls in a
    // timer check and not in the login.
    QVERIFY(f.loginToMailbox());
    // Both values are filled in by a single arg call, so a percent sign in the reply could not be
    // taken for a placeholder.
    f.server.addScript(
        QStringLiteral("S: +OK ready\nC: CAPA\nS: +OK\nS: USER\nS: %1\nS: .\nC: USER ann\nS: +OK\n"
                       "C: PASS secret\nS: %2\nC: QUIT\nS: +OK\n")
            .arg(capa, reply));
    f.dialogs.messages.clear();
    f.start().Timer1Timer();
    QCOMPARE(f.start().Tray->Hint(), hint);
    QVERIFY(f.dialogs.messages.isEmpty());
}

// No main of its own as in tst_checkcycle.cpp, since no test here lets an error escape a timer
// tick.
QTEST_MAIN(TestCheckSecurity)
#include "tst_checksecurity.moc"
