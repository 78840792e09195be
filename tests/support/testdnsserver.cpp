/*
 * Answers DNS questions over UDP from a table of records kept in wire format. The add methods
 * encode each record's data once; onReadyRead() takes each datagram, has answer() parse it and
 * build the reply, and sends that at once or after the name's delay. Records, delays and questions
 * share one spelling of names, made by canonical(), so lookups ignore case and a final dot.
 */
#include "testdnsserver.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

namespace {

constexpr quint16 TypeA = 1;
constexpr quint16 TypeMx = 15;
constexpr quint16 TypeAaaa = 28;
constexpr quint16 TypeSrv = 33;
constexpr quint16 ClassIn = 1;

// "A.Test." and "a.test" both become "a.test".
QString canonical(const QString& name)
{
    QString text = name.toLower();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

void append16(QByteArray& out, quint16 value)
{
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xff));
}

void append32(QByteArray& out, quint32 value)
{
    append16(out, static_cast<quint16>(value >> 16));
    append16(out, static_cast<quint16>(value & 0xffff));
}

// Writes each label after its length byte and ends with a zero byte: "a.test" becomes 1 "a" 4
// "test" 0. An empty name, the root, is the zero byte alone.
QByteArray encodedName(const QString& name)
{
    QByteArray out;
    const QString text = canonical(name);
    if (!text.isEmpty())
        for (const QString& label : text.split(QLatin1Char('.'))) {
            const QByteArray bytes = label.toLatin1();
            out.append(static_cast<char>(bytes.size()));
            out.append(bytes);
        }
    out.append('\0');
    return out;
}

QString typeName(quint16 type)
{
    switch (type) {
    case TypeA:
        return QStringLiteral("A");
    case TypeMx:
        return QStringLiteral("MX");
    case TypeAaaa:
        return QStringLiteral("AAAA");
    case TypeSrv:
        return QStringLiteral("SRV");
    default:
        return QString::number(type);
    }
}

} // namespace

TestDnsServer::TestDnsServer(QObject* parent) : QObject(parent) {}

TestDnsServer::~TestDnsServer() = default;

// Drops an earlier socket first, so a repeated call moves the server; records and delays stay.
bool TestDnsServer::listen(const QHostAddress& address, quint16 port)
{
    close();
    m_socket = new QUdpSocket(this);
    connect(m_socket, &QUdpSocket::readyRead, this, &TestDnsServer::onReadyRead);
    return m_socket->bind(address, port);
}

void TestDnsServer::close()
{
    if (m_socket) {
        m_socket->close();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void TestDnsServer::addA(const QString& name, const QHostAddress& address)
{
    QByteArray data;
    append32(data, address.toIPv4Address());
    m_records[canonical(name)].append({TypeA, data});
}

void TestDnsServer::addMx(const QString& name, quint16 preference, const QString& exchange)
{
    QByteArray data;
    append16(data, preference);
    data.append(encodedName(exchange));
    m_records[canonical(name)].append({TypeMx, data});
}

void TestDnsServer::addSrv(const QString& name, quint16 priority, quint16 weight, quint16 port,
                           const QString& target)
{
    QByteArray data;
    append16(data, priority);
    append16(data, weight);
    append16(data, port);
    // A target of "." is encoded as the root name, a single zero byte.
    data.append(encodedName(target == QLatin1String(".") ? QString() : target));
    m_records[canonical(name)].append({TypeSrv, data});
}

void TestDnsServer::setDelay(const QString& name, int delayMs)
{
    m_delays.insert(canonical(name), delayMs);
}

void TestDnsServer::clear()
{
    m_records.clear();
    m_delays.clear();
    m_questions.clear();
}

void TestDnsServer::onReadyRead()
{
    // Reads until nothing is pending, as one signal may stand for several datagrams. The socket is
    // tested on each turn because close() sets it to null.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(4096);
        QString name;
        const QByteArray reply = answer(datagram.data(), &name);
        // An empty reply means the query could not be parsed, and the sender gets no answer at
        // all.
        if (reply.isEmpty())
            continue;
        const int delay = m_delays.value(name);
        const QHostAddress peer = datagram.senderAddress();
        const quint16 peerPort = static_cast<quint16>(datagram.senderPort());
        QUdpSocket* socket = m_socket;
        // The socket is the timer's context, so a late answer is dropped if the socket is
        // destroyed before its time comes.
        if (delay == 0)
            socket->writeDatagram(reply, peer, peerPort);
        else
            QTimer::singleShot(delay, socket, [socket, reply, peer, peerPort] {
                socket->writeDatagram(reply, peer, peerPort);
            });
    }
}

// Returns an empty array for a query that is too short, malformed or does not hold exactly one
// question. Otherwise it sets *name, logs the question and builds a reply, even when no record
// fits.
QByteArray TestDnsServer::answer(const QByteArray& query, QString* name)
{
    if (query.size() < 12)
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(query.constData());
    if (qFromBigEndian<quint16>(bytes + 4) != 1)
        return {};
    // The one question: its name as labels, then type and class.
    qsizetype at = 12;
    QStringList labels;
    while (at < query.size() && bytes[at] != 0) {
        const int length = bytes[at];
        // Lengths above 63 are not plain labels (compression pointers start at 0xc0). The second
        // test keeps the label and at least one byte after it inside the datagram.
        if (length > 63 || at + 1 + length >= query.size())
            return {};
        labels.append(QString::fromLatin1(query.mid(at + 1, length)));
        at += 1 + length;
    }
    // Five bytes must remain: the closing zero, two of type and two of class. For "a.test" the
    // zero is at 19 and the question ends at 24.
    if (at + 5 > query.size())
        return {};
    const qsizetype questionEnd = at + 5;
    const quint16 type = qFromBigEndian<quint16>(bytes + at + 1);
    const quint16 klass = qFromBigEndian<quint16>(bytes + at + 3);
    *name = canonical(labels.join(QLatin1Char('.')));
    m_questions.append(typeName(type) + QLatin1Char(' ') + *name);

    const auto found = m_records.constFind(*name);
    QList<Record> answers;
    if (found != m_records.cend() && klass == ClassIn)
        for (const Record& record : *found)
            if (record.type == type)
                answers.append(record);

    // The reply starts with the query's own id, by which the asker matches it.
    QByteArray reply = query.left(2);
    const quint16 recursionDesired = bytes[2] & 0x01;
    const quint16 rcode = found == m_records.cend() ? 3 : 0; // NXDOMAIN, else no error
    // 0x8400 marks an authoritative response and 0x0080 offers recursion; the asker's recursion
    // bit is copied back. An unknown name asked with that bit set gives 0x8583.
    append16(reply, static_cast<quint16>(0x8400 | (recursionDesired << 8) | 0x0080 | rcode));
    append16(reply, 1);
    append16(reply, static_cast<quint16>(answers.size()));
    append16(reply, 0);
    append16(reply, 0);
    reply.append(query.mid(12, questionEnd - 12));
    for (const Record& record : answers) {
        // A compression pointer to offset 12, where the copied question begins right after the
        // 12-byte header.
        append16(reply, 0xc00c); // the question's name
        append16(reply, record.type);
        append16(reply, ClassIn);
        append32(reply, 60);
        append16(reply, static_cast<quint16>(record.data.size()));
        reply.append(record.data);
    }
    return reply;
}
