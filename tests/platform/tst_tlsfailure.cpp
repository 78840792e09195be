// TlsFailures: the TLS library's reasons sorted into what a user can be
// told, and which certificate keys are too weak to be trusted at all.

#include "platform/tlsfailure.h"
#include "scriptedpop3server.h"

#include <QSslCertificate>
#include <QTemporaryDir>
#include <QtTest/QTest>

// Checks without a GUI how a socket error and its message text map to a TlsFailure kind, and
// whether a certificate's key counts as weak. QtTest runs each _data slot first and then the slot
// of the same name once per row, so the column names and types must match the QFETCH calls. The
// classification rows pass literal error texts and open no connection. The key rows create a
// certificate in a temporary directory and load it back from its PEM file.
class TestTlsFailure : public QObject
{
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
    void weakKeys_data();
    void weakKeys();
};

void TestTlsFailure::classify_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TlsFailure>("kind");
    const int handshake = QAbstractSocket::SslHandshakeFailedError;
    QTest::newRow("TLS 1.0 server") << handshake << "error:0A000102:SSL routines::unsupported protocol"
                                    << TlsFailure::OldProtocol;
    QTest::newRow("TLS 1.1 alert") << handshake << "error:0A00042E:SSL routines::tlsv1 alert protocol version"
                                   << TlsFailure::OldProtocol;
    QTest::newRow("plain text") << handshake << "error:0A00010B:SSL routines::wrong version number"
                                << TlsFailure::NotTls;
    QTest::newRow("garbled record") << handshake << "error:0A0000C6:SSL routines::packet length too long"
                                    << TlsFailure::NotTls;
    QTest::newRow("closed") << int(QAbstractSocket::RemoteHostClosedError) << "The remote host closed"
                            << TlsFailure::Closed;
    // The same kind as the row before, but under the handshake error code that other kinds share,
    // so here the text has to decide.
    QTest::newRow("eof in the handshake")
        << handshake << "error:0A000126:SSL routines::unexpected eof while reading" << TlsFailure::Closed;
    QTest::newRow("something else") << handshake
                                    << "error:0A000410:SSL routines::sslv3 alert handshake failure"
                                    << TlsFailure::Other;
}

void TestTlsFailure::classify()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    QFETCH(TlsFailure, kind);
    QCOMPARE(TlsFailures::classify(QAbstractSocket::SocketError(error), text), kind);
}

void TestTlsFailure::weakKeys_data()
{
    QTest::addColumn<QString>("rsaBits"); // "" for an EC P-256 key
    QTest::addColumn<bool>("weak");
    QTest::newRow("RSA 1024") << "1024" << true;
    QTest::newRow("RSA 2048") << "2048" << false;
    QTest::newRow("EC P-256") << "" << false;
}

void TestTlsFailure::weakKeys()
{
    QFETCH(QString, rsaBits);
    QFETCH(bool, weak);
    QTemporaryDir dir;
    QString problem;
    QVERIFY2(ScriptedPop3Server::createTestCertificate(dir.path(), &problem, rsaBits), qPrintable(problem));
    const QList<QSslCertificate> certificate =
        QSslCertificate::fromPath(dir.filePath(QStringLiteral("cert.pem")));
    // Stops the test on an empty list, on which first() must not be called.
    QCOMPARE(certificate.size(), 1);
    QCOMPARE(TlsFailures::isWeakKey(certificate.first()), weak);
    // A null certificate has no key to measure and must come out as not weak, whatever the row.
    QVERIFY(!TlsFailures::isWeakKey(QSslCertificate()));
}

QTEST_GUILESS_MAIN(TestTlsFailure)
#include "tst_tlsfailure.moc"
