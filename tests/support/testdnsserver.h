// TestDnsServer: a DNS server of the test's own that answers from a table (A, MX, SRV).
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QUdpSocket;

// A small authoritative DNS server over UDP for tests, in the test's thread:
// it answers A, MX and SRV questions from the records added; a name with no
// record at all is NXDOMAIN, a name with records of other types only gets an
// empty answer. With PrivateNetwork it listens where the process's resolver
// asks (127.0.0.1 port 53).
class TestDnsServer : public QObject
{
    Q_OBJECT
public:
    explicit TestDnsServer(QObject* parent = nullptr);
    ~TestDnsServer() override;

    bool listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 53);
    void close();

    void addA(const QString& name, const QHostAddress& address);
    void addMx(const QString& name, quint16 preference, const QString& exchange);
    // A target of "." says the service is not offered.
    void addSrv(const QString& name, quint16 priority, quint16 weight, quint16 port, const QString& target);
    // Answers about name come delayMs late (0: at once).
    void setDelay(const QString& name, int delayMs);
    void clear();
    void clearQuestions() { m_questions.clear(); }

    // The questions asked so far, as "TYPE name" ("SRV _pop3s._tcp.a.test").
    QStringList questions() const { return m_questions; }

private:
    struct Record
    {
        quint16 type;
        QByteArray data; // the record's data, names uncompressed
    };

    void onReadyRead();
    QByteArray answer(const QByteArray& query, QString* name);

    QUdpSocket* m_socket = nullptr;
    QHash<QString, QList<Record>> m_records;
    QHash<QString, int> m_delays;
    QStringList m_questions;
};
