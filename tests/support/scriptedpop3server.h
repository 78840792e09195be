// ScriptedPop3Server: a POP3 server in the test's thread that plays scripts of exact bytes.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QHostAddress;
class QTcpServer;

// An in-process POP3 server for tests: listens on 127.0.0.1, port 0, in the
// test's own thread, so it is served by whatever event loop is turning
// (including the nested loops of TWait). Each connection plays one script;
// once the scripts are used up, further connections get the mailbox (if
// serveMailbox() was called) or are closed at once and noted in errors().
//
// Script: one step per line; leading blanks, empty lines and '#' comments are
// ignored. "S:" and "C:" take the rest of the line after one optional blank.
//   S: text          send text + CR LF
//   R: text          send text raw, nothing appended; escapes \r \n \t \\ \xHH
//   C: text          expect the client's next line to be exactly text + CR LF
//                    (a trailing '*' matches any rest of the line)
//   SLOW ms: text    send text + CR LF one byte every ms milliseconds
//   REPEAT n: text   send the line text + CR LF n times
//   FLOOD: text      send text + CR LF again and again until the peer closes
//   FLOOD RAW: text  the same with text as in "R:" (e.g. no line end at all)
//   DELAY ms         pause before the next step
//   CLOSE            flush and close the connection
//   ABORT            reset the connection at once
//   STALL            stop here; keep the connection open, answer nothing more
//   TLS              turn the connection into TLS (server side of STLS) with
//                    the certificate of listenStls(), then go on encrypted
// When a script ends the connection stays open; every further client line is
// noted in errors(). A line that differs from a "C:" step is noted too, and the
// connection is then closed so that the client does not wait in vain.
// Sent text is written one byte per character (Latin-1), the way the client
// reads it; an expected "C:" line is compared as UTF-8, the way it writes.
//
// Example:
//   server.addScript(R"(
//       S: +OK ready
//       C: USER ann
//       S: +OK
//       C: PASS *
//       S: -ERR Password failed for ann
//   )");
//
// Check a script's end with QTRY_VERIFY(server.scriptsDone()) and then
// QVERIFY(server.errors().isEmpty()).
//
// Mailbox mode serves an in-memory maildrop with RFC 1939 replies to USER,
// PASS, STAT, LIST, LIST n, TOP n k, DELE n, NOOP, RSET, CAPA and QUIT. Messages
// marked with DELE are removed at QUIT, so later connections do not see them.
// Its texts: greeting "+OK POP3 server ready", STAT "+OK count octets", LIST
// "+OK count messages (octets octets)", TOP "+OK", CAPA "+OK Capability list
// follows" with TOP, USER, RESP-CODES and PIPELINING (and STLS on a plain
// connection of listenStls(), where STLS answers "+OK Begin TLS negotiation"), DELE "+OK message n
// deleted", QUIT "+OK bye", a bad number "-ERR no such message".
// With serveUidl(true) it also answers UIDL and UIDL n ("+OK n id"); a
// message's id is the value of its "X-UIDL:" header line when it has one,
// else a digest of its text, so ids stay with their messages when others go.
// Without it, UIDL gets "-ERR unknown command" as from a server that has none.
// setStatReply() makes STAT answer a fixed line instead, as a lying server does.
// A message with an "X-Unreadable:" header line is refused by TOP with
// "-ERR cannot read this message", as by a server with a damaged message.
// The refusals carry the words that the main window recognises:
//   USER with an empty name    "-ERR No user specified"
//   USER with another name     "-ERR Sorry, user unknown, or access denied"
//   PASS with an empty word    "-ERR No password specified"
//   PASS with a wrong word     "-ERR Password failed for " + user
class ScriptedPop3Server : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedPop3Server(QObject* parent = nullptr);
    ~ScriptedPop3Server() override;

    // Starts listening on 127.0.0.1 at a free port. With a certificate and
    // key (PEM files) every connection is implicit TLS (pop3s); false also
    // when they cannot be read.
    bool listen();
    bool listenTls(const QString& certFile, const QString& keyFile);
    // Plain connections that a script's TLS step (or the mailbox's STLS)
    // turns into TLS with this certificate.
    bool listenStls(const QString& certFile, const QString& keyFile);
    // Where the next listen*() listens instead of 127.0.0.1 at a free port:
    // another address of this machine or a fixed port such as 995, in a
    // network of the test's own (never one that leaves the machine).
    void setListenAddress(const QHostAddress& address, quint16 port);
    quint16 port() const;
    // "127.0.0.1:port" (or the address set by setListenAddress()), ready for TPop3Client::setHost().
    QString address() const;

    // Appends the script of the next connection not yet scripted.
    void addScript(const QString& script);

    // Serves connections beyond the scripts from a maildrop. Each message is
    // its full text; line ends are normalised to CR LF.
    void serveMailbox(const QString& user, const QString& password, const QList<QByteArray>& messages = {});
    void setMessages(const QList<QByteArray>& messages);
    void addMessage(const QByteArray& message);
    QList<QByteArray> messages() const;
    void serveUidl(bool answered);
    // Every connection gives every message a new id (its id and the
    // connection's number), as a server whose ids do not stay put.
    void setUidlsMoving(bool moving);
    // The id the mailbox gives message (see above).
    static QByteArray uidlOf(const QByteArray& message);
    // An empty line restores the true count.
    void setStatReply(const QByteArray& line);
    // One more line of the mailbox's CAPA reply (an IMPLEMENTATION line, say).
    void addCapability(const QByteArray& line);
    // Commands of each kind the mailbox has answered ("UIDL", "TOP", ...).
    int commandCount(const QByteArray& command) const;

    // Every line the client sent, exact bytes with its line end, per
    // connection in the order of accepting (a line cut off by the close is
    // kept without a line end).
    QList<QByteArray> received(int connection) const;
    // All connections' lines, in order, as one list.
    QList<QByteArray> allReceived() const;
    int connectionCount() const;
    // Connections currently open.
    int openConnections() const;
    // True when every script added so far has run to its end (or to STALL).
    bool scriptsDone() const;
    // Mismatches, unexpected lines and unexpected connections.
    QStringList errors() const;

    // Writes a self-signed certificate for 127.0.0.1 and localhost as
    // cert.pem and key.pem into directory (with the openssl tool): an EC key,
    // or an RSA key of rsaBits bits.
    static bool createTestCertificate(const QString& directory, QString* error = nullptr,
                                      const QString& rsaBits = {});

private:
    struct Connection;
    class Listener;

    bool startListening();
    bool loadCertificate(const QString& certFile, const QString& keyFile);
    void startTls(Connection& connection, const std::function<void()>& then);
    void accept(qintptr descriptor);
    void startSession(Connection& connection);
    void onReadyRead(Connection& connection);
    void advance(Connection& connection);
    void sendSlowly(Connection& connection, QByteArray bytes, int delayMs);
    void flood(Connection& connection);
    void answerMailbox(Connection& connection, const QByteArray& line);
    void noteError(const Connection& connection, const QString& text);

    std::unique_ptr<Listener> m_listener;
    QHostAddress m_listenAddress{QHostAddress::LocalHost};
    quint16 m_listenPort = 0;
    QSslCertificate m_certificate; // null: plain connections
    QSslKey m_privateKey;
    bool m_stls = false; // the certificate serves STLS, not implicit TLS
    QList<QByteArray> m_extraCapabilities;
    QStringList m_scripts;
    int m_nextScript = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
    bool m_mailbox = false;
    QString m_user, m_password;
    QList<QByteArray> m_messages;
    bool m_uidl = false;
    bool m_uidlsMoving = false;
    QByteArray m_statReply;
    QHash<QByteArray, int> m_commandCounts;
    QStringList m_errors;
};
