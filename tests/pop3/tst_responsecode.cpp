// ResponseCode: the codes of negative replies, read only from a server that
// announced them, and the refusal of a login in the clear.

#include "pop3/responsecode.h"

#include <QtTest/QTest>

// Two table-driven tests, each fed by the _data slot that Qt Test runs before it and matches by
// name. The rows pair a server's reply line with the expected answer, and the test slot runs once
// per row, handing the line to a static ResponseCode function. No connection or state is shared
// between rows.
class TestResponseCode : public QObject
{
    Q_OBJECT
private slots:
    void codes_data();
    void codes();
    void clearTextRefusal_data();
    void clearTextRefusal();
};

void TestResponseCode::codes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("capa");
    // The enum travels as an int, so the rows and the comparison in codes() both cast it.
    QTest::addColumn<int>("code");
    const QStringList codes{"USER", "RESP-CODES"};
    // Announces [AUTH] alone: with this list [AUTH] is still read, but [IN-USE] gives None.
    const QStringList authOnly{"USER", "AUTH-RESP-CODE"};
    const QStringList none{"USER"};
    QTest::newRow("in use") << "-ERR [IN-USE] Mailbox locked" << codes << int(ResponseCode::InUse);
    QTest::newRow("in use, small letters") << "-ERR [in-use] locked" << codes << int(ResponseCode::InUse);
    QTest::newRow("login delay") << "-ERR [LOGIN-DELAY] wait" << codes << int(ResponseCode::LoginDelay);
    QTest::newRow("sys/temp") << "-ERR [SYS/TEMP] try later" << codes << int(ResponseCode::SysTemp);
    QTest::newRow("sys/perm") << "-ERR [SYS/PERM] broken" << codes << int(ResponseCode::SysPerm);
    QTest::newRow("auth with RESP-CODES") << "-ERR [AUTH] bad" << codes << int(ResponseCode::Auth);
    QTest::newRow("auth with AUTH-RESP-CODE") << "-ERR [AUTH] bad" << authOnly << int(ResponseCode::Auth);
    QTest::newRow("in use, only AUTH-RESP-CODE") << "-ERR [IN-USE] x" << authOnly << int(ResponseCode::None);
    QTest::newRow("not announced") << "-ERR [IN-USE] x" << none << int(ResponseCode::None);
    QTest::newRow("unknown code") << "-ERR [FOO] x" << codes << int(ResponseCode::None);
    QTest::newRow("no bracket close") << "-ERR [IN-USE x" << codes << int(ResponseCode::None);
    // A well-formed, announced code still gives None here, because the line starts with +OK.
    QTest::newRow("positive") << "+OK [IN-USE]" << codes << int(ResponseCode::None);
}

void TestResponseCode::codes()
{
    QFETCH(QString, line);
    QFETCH(QStringList, capa);
    QFETCH(int, code);
    QCOMPARE(int(ResponseCode::of(line, capa)), code);
}

void TestResponseCode::clearTextRefusal_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("refuses");
    // Both -ERR rows carry [AUTH], so the code cannot tell them apart; the words after it must.
    QTest::newRow("Dovecot") << "-ERR [AUTH] Plaintext authentication disallowed on non-secure (SSL/TLS) "
                                "connections."
                             << true;
    QTest::newRow("wrong password") << "-ERR [AUTH] Authentication failed." << false;
    // Has the telling words but is no refusal, so matching the text alone would fail here.
    QTest::newRow("positive") << "+OK plaintext authentication fine" << false;
}

void TestResponseCode::clearTextRefusal()
{
    QFETCH(QString, line);
    QFETCH(bool, refuses);
    QCOMPARE(ResponseCode::refusesClearText(line), refuses);
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestResponseCode)
#include "tst_responsecode.moc"
