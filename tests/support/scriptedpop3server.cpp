/*
 * Plays a POP3 server inside the test's event loop, either from line-by-line scripts or as a small
 * working mailbox. Each accepted socket gets a Connection and takes the next queued script; when
 * none is left it gets the mailbox, and without a mailbox it is noted as an error and aborted.
 * onReadyRead() cuts the input into lines and hands them to advance(), which runs script steps
 * until one has to wait, or to answerMailbox(). Connections are kept after they close, so handlers
 * can hold references to them and tests can still read what was received.
 */
#include "scriptedpop3server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace {

// One line of a script. The number is milliseconds for Slow and Delay and a count for Repeat; the
// other kinds leave it at 0. A number of -1 marks one that could not be read, and parseScript()
// rejects it.
struct Step
{
    enum Kind
    {
        Send,
        Expect,
        Slow,
        Repeat,
        Flood,
        Delay,
        Close,
        Abort,
        Stall,
        StartTls,
        Invalid
    };
    Kind kind = Invalid;
    QByteArray bytes;
    int number = 0;
};

const QByteArray crlf("\r\n");

// Turns \r, \n, \t and \xHH into the bytes they stand for, so "\x41\r" becomes the letter A and a
// CR. Before another character the backslash is dropped, which makes a doubled one a single
// backslash; one at the very end is kept.
QByteArray unescape(const QString& text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < in.size()) {
            // With digits that are not hexadecimal, the \x stays as text and i is not moved on, so
            // the characters after it are read as ordinary ones.
            bool ok = false;
            const int value = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(value);
                i += 2;
            } else {
                out += "\\x";
            }
        } else {
            out += c;
        }
    }
    return out;
}

// The text after "KEYWORD:" or "KEYWORD n:", with one optional blank removed.
QString afterColon(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    QString rest = line.mid(colon + 1);
    if (rest.startsWith(QLatin1Char(' ')))
        rest.remove(0, 1);
    return rest;
}

// The number between the keyword and the colon (or the end of the line).
int numberAfterKeyword(const QString& line, qsizetype keywordLength)
{
    // For "SLOW 50: +OK" with a keyword length of 4, the middle is " 50" and the result 50. A
    // missing or unreadable number gives -1, which the caller reports as a bad line.
    QString middle = line.mid(keywordLength);
    const qsizetype colon = middle.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        middle.truncate(colon);
    bool ok = false;
    const int value = middle.trimmed().toInt(&ok);
    return ok ? value : -1;
}

// Reads a script into steps. Empty lines and lines starting with # are skipped; a line that makes
// no valid step goes to problems and the rest is still read, so one pass finds all bad lines.
std::vector<Step> parseScript(const QString& script, QStringList& problems)
{
    std::vector<Step> steps;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Leading blanks go so that scripts can be indented in the test's source; trailing ones
        // stay, as they may be part of the text to send or expect.
        while (!line.isEmpty() && (line[0] == QLatin1Char(' ') || line[0] == QLatin1Char('\t')))
            line.remove(0, 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        Step step;
        auto starts = [&line](const char* word) { return line.startsWith(QLatin1String(word)); };
        if (starts("S:")) {
            step.kind = Step::Send;
            // S: is a whole reply line and gets its CRLF here. R: below sends just the bytes
            // written, so a test can leave out or split a line end.
            step.bytes = afterColon(line).toLatin1() + crlf;
        } else if (starts("R:")) {
            step.kind = Step::Send;
            step.bytes = unescape(afterColon(line));
        } else if (starts("C:")) {
            step.kind = Step::Expect;
            // Kept without a line end; advance() adds the CRLF when it compares.
            step.bytes = afterColon(line).toUtf8();
        } else if (starts("SLOW")) {
            step.kind = Step::Slow;
            step.number = numberAfterKeyword(line, 4);
            step.bytes = afterColon(line).toLatin1() + crlf;
        } else if (starts("REPEAT")) {
            step.kind = Step::Repeat;
            step.number = numberAfterKeyword(line, 6);
            step.bytes = afterColon(line).toLatin1() + crlf;
        } else if (starts("FLOOD RAW:")) {
            step.kind = Step::Flood;
            step.bytes = unescape(afterColon(line));
        } else if (starts("FLOOD:")) {
            step.kind = Step::Flood;
            step.bytes = afterColon(line).toLatin1() + crlf;
        } else if (starts("DELAY")) {
            step.kind = Step::Delay;
            step.number = numberAfterKeyword(line, 5);
        } else if (line == QLatin1String("CLOSE")) {
            step.kind = Step::Close;
        } else if (line == QLatin1String("ABORT")) {
            step.kind = Step::Abort;
        } else if (line == QLatin1String("STALL")) {
            step.kind = Step::Stall;
        } else if (line == QLatin1String("TLS")) {
            step.kind = Step::StartTls;
        }
        // Catches unknown keywords as well as numbers that are missing or negative, such as "DELAY
        // -5".
        if (step.kind == Step::Invalid || step.number < 0) {
            problems << QStringLiteral("bad script line '%1'").arg(line);
            continue;
        }
        steps.push_back(step);
    }
    return steps;
}

// Gives a message CRLF line ends throughout and one at its end: "a\r\nb\nc" becomes
// "a\r\nb\r\nc\r\n". CRLF is reduced to LF first, or the second replacement would double the CR.
// The TOP answer relies on this when it cuts one CR from each line.
QByteArray normalisedMessage(const QByteArray& message)
{
    QByteArray text = message;
    text.replace("\r\n", "\n");
    text.replace("\n", "\r\n");
    if (!text.endsWith(crlf))
        text += crlf;
    return text;
}

// Doubles a leading dot, as POP3 asks in multi-line replies; otherwise a message line "." would
// read as the end of the reply.
QByteArray dotStuffed(const QByteArray& line)
{
    return line.startsWith('.') ? '.' + line : line;
}

} // namespace

// Takes the bare descriptor before QTcpServer wraps it in a plain socket, so that accept() can put
// it into a QSslSocket, which can switch to TLS later.
class ScriptedPop3Server::Listener : public QTcpServer
{
public:
    explicit Listener(ScriptedPop3Server* owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner->accept(descriptor); }

private:
    ScriptedPop3Server* m_owner;
};

// All that is known of one client, scripted or mailbox. The handlers and timers hold references to
// it, so it must stay at one address; m_connections owns it through a pointer for that reason.
struct ScriptedPop3Server::Connection
{
    int index = 0;
    QPointer<QSslSocket> socket;
    bool scripted = false;
    std::vector<Step> steps;
    // The step to run next. Steps that wait for a timer or a handshake move it on before they
    // wait, so that advance() resumes behind them.
    std::size_t next = 0;
    bool finished = false; // the script ran out, closed, stalled or floods
    // Makes advance() do nothing more, so lines that still arrive are recorded but not reported as
    // unexpected.
    bool stalled = false;
    bool busy = false; // a delay or a slow send is under way
    bool flooding = false;
    bool handshaking = false; // a TLS handshake is under way
    QByteArray floodLine;
    QByteArray pending; // bytes of a line not yet ended
    // Lines that no Expect step has taken yet; received keeps each line for the test, whether
    // taken or not.
    QList<QByteArray> unread;
    QList<QByteArray> received;

    // Mailbox session.
    bool loggedIn = false;
    bool userGiven = false;
    QString user;
    // A copy from the start of the session, so message numbers stay fixed while m_messages
    // changes.
    QList<QByteArray> maildrop;
    // Message numbers counted from 1; they are marks until QUIT carries them out.
    QSet<int> deleted;
};

ScriptedPop3Server::ScriptedPop3Server(QObject* parent)
    : QObject(parent), m_listener(std::make_unique<Listener>(this))
{
}

ScriptedPop3Server::~ScriptedPop3Server()
{
    // Handlers are disconnected before abort(), which would otherwise call them on a server that
    // is half destroyed.
    for (auto& connection : m_connections) {
        if (connection->socket) {
            connection->socket->disconnect(this);
            connection->socket->abort();
        }
    }
}

bool ScriptedPop3Server::listen()
{
    // Forgets an earlier certificate, since accept() starts TLS at once when there is one and
    // m_stls is off.
    m_stls = false;
    m_certificate.clear();
    m_privateKey.clear();
    return startListening();
}

bool ScriptedPop3Server::listenTls(const QString& certFile, const QString& keyFile)
{
    m_stls = false;
    return loadCertificate(certFile, keyFile) && startListening();
}

bool ScriptedPop3Server::listenStls(const QString& certFile, const QString& keyFile)
{
    // The certificate is loaded, yet connections begin in the clear; the flag makes accept() leave
    // the handshake to an STLS command or a TLS step.
    m_stls = true;
    return loadCertificate(certFile, keyFile) && startListening();
}

bool ScriptedPop3Server::loadCertificate(const QString& certFile, const QString& keyFile)
{
    // Read once here, not again for every connection.
    QFile cert(certFile), key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    m_certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    const QByteArray keyPem = key.readAll();
    // A QSslKey must be told its algorithm, so EC is tried first and RSA when that gives a null
    // key; these are the two kinds createTestCertificate() makes.
    m_privateKey = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (m_privateKey.isNull())
        m_privateKey = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    return !m_certificate.isNull() && !m_privateKey.isNull();
}

void ScriptedPop3Server::setListenAddress(const QHostAddress& address, quint16 port)
{
    // Used by the next listen*(); a server already listening stays where it is until then.
    m_listenAddress = address;
    m_listenPort = port;
}

bool ScriptedPop3Server::startListening()
{
    // A second listen*() moves the server (a fixture listens before the test
    // says where).
    m_listener->close();
    return m_listener->listen(m_listenAddress, m_listenPort);
}

quint16 ScriptedPop3Server::port() const
{
    return m_listener->serverPort();
}

QString ScriptedPop3Server::address() const
{
    const QHostAddress host = m_listener->serverAddress();
    if (host.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(host.toString()).arg(port());
    return QStringLiteral("%1:%2").arg(host.toString()).arg(port());
}

void ScriptedPop3Server::addScript(const QString& script)
{
    // One script serves one connection, in the order they are accepted. It must be queued before
    // the client connects, since accept() looks just once.
    m_scripts << script;
}

void ScriptedPop3Server::serveMailbox(const QString& user, const QString& password,
                                      const QList<QByteArray>& messages)
{
    m_mailbox = true;
    m_user = user;
    m_password = password;
    setMessages(messages);
}

void ScriptedPop3Server::serveUidl(bool answered)
{
    m_uidl = answered;
}

void ScriptedPop3Server::setUidlsMoving(bool moving)
{
    m_uidlsMoving = moving;
}

// The unique id of a message: the value of its X-UIDL header if it has one, else the first 24 hex
// digits of its SHA-1. It depends on the content alone, so an unchanged message keeps its id
// between sessions, and two equal messages share one.
QByteArray ScriptedPop3Server::uidlOf(const QByteArray& message)
{
    for (const QByteArray& line : message.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.isEmpty())
            break; // the end of the header
        if (text.startsWith("X-UIDL:"))
            return text.mid(7).trimmed();
    }
    return QCryptographicHash::hash(message, QCryptographicHash::Sha1).toHex().left(24);
}

void ScriptedPop3Server::addCapability(const QByteArray& line)
{
    m_extraCapabilities.append(line);
}

void ScriptedPop3Server::setStatReply(const QByteArray& line)
{
    m_statReply = line;
}

int ScriptedPop3Server::commandCount(const QByteArray& command) const
{
    // answerMailbox() counts under the upper-case name, and only after login; QUIT and CAPA are
    // answered before the count and do not show up. A command not seen gives 0.
    return m_commandCounts.value(command);
}

void ScriptedPop3Server::setMessages(const QList<QByteArray>& messages)
{
    // A session already open goes on with the copy it took at its start.
    m_messages.clear();
    for (const QByteArray& message : messages)
        addMessage(message);
}

void ScriptedPop3Server::addMessage(const QByteArray& message)
{
    m_messages << normalisedMessage(message);
}

QList<QByteArray> ScriptedPop3Server::messages() const
{
    return m_messages;
}

QList<QByteArray> ScriptedPop3Server::received(int connection) const
{
    // Connections are numbered from 0 as they were accepted; a number not yet reached gives an
    // empty list.
    if (connection < 0 || connection >= int(m_connections.size()))
        return {};
    return m_connections[std::size_t(connection)]->received;
}

QList<QByteArray> ScriptedPop3Server::allReceived() const
{
    // Grouped by connection, not by time: where two connections overlapped, the first one's lines
    // all come before the second one's.
    QList<QByteArray> all;
    for (const auto& connection : m_connections)
        all << connection->received;
    return all;
}

int ScriptedPop3Server::connectionCount() const
{
    return int(m_connections.size());
}

int ScriptedPop3Server::openConnections() const
{
    int open = 0;
    for (const auto& connection : m_connections)
        if (connection->socket && connection->socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    return open;
}

bool ScriptedPop3Server::scriptsDone() const
{
    // True once each queued script has been given to a connection and has ended. A stall or a
    // flood counts as ended, since nothing in the script can follow it; mailbox connections do not
    // matter here. It says nothing about success, which errors() tells.
    if (m_nextScript < m_scripts.size())
        return false;
    for (const auto& connection : m_connections)
        if (connection->scripted && !connection->finished)
            return false;
    return true;
}

QStringList ScriptedPop3Server::errors() const
{
    return m_errors;
}

void ScriptedPop3Server::noteError(const Connection& connection, const QString& text)
{
    m_errors << QStringLiteral("connection %1: %2").arg(connection.index).arg(text);
}

void ScriptedPop3Server::accept(qintptr descriptor)
{
    auto owned = std::make_unique<Connection>();
    Connection& connection = *owned;
    // Set before the push, so the index is the place in m_connections that received() takes.
    connection.index = int(m_connections.size());
    m_connections.push_back(std::move(owned));

    auto* socket = new QSslSocket(this);
    connection.socket = socket;
    // The entry stays in the list even then, so the numbers of later connections do not shift.
    if (!socket->setSocketDescriptor(descriptor)) {
        noteError(connection, QStringLiteral("cannot take the socket"));
        socket->deleteLater();
        return;
    }
    if (m_nextScript < m_scripts.size()) {
        QStringList problems;
        connection.scripted = true;
        connection.steps = parseScript(m_scripts[m_nextScript++], problems);
        for (const QString& problem : problems)
            noteError(connection, problem);
    }

    connect(socket, &QSslSocket::readyRead, this, [this, &connection] { onReadyRead(connection); });
    // Each time the system takes bytes from the buffer, the flood fills it up again; that is what
    // keeps it running without a timer.
    connect(socket, &QSslSocket::bytesWritten, this, [this, &connection] {
        if (connection.flooding)
            flood(connection);
    });
    connect(socket, &QSslSocket::disconnected, this, [&connection] {
        // A client that refuses the certificate ends the script there.
        if (connection.handshaking)
            connection.finished = connection.stalled = true;
        // A last line without its line end still shows up in received(), though the script does
        // not get to see it.
        if (!connection.pending.isEmpty()) {
            connection.received << connection.pending;
            connection.pending.clear();
        }
        connection.flooding = false;
        if (connection.socket)
            connection.socket->deleteLater();
    });

    // Without implicit TLS the session starts now. Otherwise it starts when the handshake is done,
    // so that the greeting is not sent in the clear.
    if (m_certificate.isNull() || m_stls) {
        startSession(connection);
        return;
    }
    startTls(connection, [this, &connection] { startSession(connection); });
}

// Starts the server side of a handshake and calls then when the connection is encrypted. It serves
// implicit TLS, the TLS script step and the STLS command alike, which differ just in what then
// does. If the client breaks off, then is not called, and the disconnected handler ends the script
// through the handshaking flag.
void ScriptedPop3Server::startTls(Connection& connection, const std::function<void()>& then)
{
    QSslSocket* socket = connection.socket;
    if (m_certificate.isNull()) {
        noteError(connection, QStringLiteral("TLS asked for without a certificate"));
        socket->abort();
        return;
    }
    connection.handshaking = true;
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_privateKey);
    connect(socket, &QSslSocket::encrypted, this, [&connection, then] {
        connection.handshaking = false;
        then();
    });
    // A client that refuses the certificate ends the handshake; that is its
    // business, not a fault of the script.
    socket->startServerEncryption();
}

void ScriptedPop3Server::startSession(Connection& connection)
{
    if (connection.scripted) {
        advance(connection);
        return;
    }
    if (m_mailbox) {
        // Taken when the session starts: mail added later is seen by the next connection, not by
        // this one.
        connection.maildrop = m_messages;
        connection.socket->write("+OK POP3 server ready\r\n");
        return;
    }
    noteError(connection, QStringLiteral("unexpected connection"));
    connection.socket->abort();
}

// Collects bytes until a line feed ends a line: "US" waits in pending, and "ER x\r\n" then
// completes "USER x\r\n". The line end stays on, so an Expect step can tell CRLF from a bare LF.
void ScriptedPop3Server::onReadyRead(Connection& connection)
{
    if (!connection.socket)
        return;
    connection.pending += connection.socket->readAll();
    qsizetype end;
    while ((end = connection.pending.indexOf('\n')) >= 0) {
        const QByteArray line = connection.pending.left(end + 1);
        connection.pending.remove(0, end + 1);
        connection.received << line;
        if (connection.scripted)
            connection.unread << line;
        else if (m_mailbox)
            answerMailbox(connection, line);
        if (!connection.socket)
            return;
    }
    // Once for the whole batch; advance() takes as many of the lines as its steps ask for and
    // leaves the others in unread.
    if (connection.scripted)
        advance(connection);
}

// Runs the script from connection.next until a step has to wait or ends it. New input, the end of
// a delay or slow send, and a finished handshake each call it again, so it must be harmless to
// call at any moment: while busy or stalled it returns at once and the lines stay in unread.
void ScriptedPop3Server::advance(Connection& connection)
{
    QSslSocket* socket = connection.socket;
    if (!socket || connection.busy || connection.stalled)
        return;
    if (connection.finished) {
        // With the script over, whatever the client still says is an error, except during a flood,
        // when its lines are thrown away.
        if (!connection.flooding) {
            for (const QByteArray& line : std::as_const(connection.unread))
                noteError(connection,
                          QStringLiteral("unexpected line '%1'").arg(QString::fromLatin1(line.trimmed())));
        }
        connection.unread.clear();
        return;
    }
    while (connection.next < connection.steps.size()) {
        const Step step = connection.steps[connection.next];
        switch (step.kind) {
        case Step::Send:
            socket->write(step.bytes);
            break;
        case Step::Repeat:
            for (int i = 0; i < step.number; ++i)
                socket->write(step.bytes);
            break;
        case Step::Expect: {
            // Leaves next where it is, so the same step is tried again when a line arrives.
            if (connection.unread.isEmpty())
                return;
            const QByteArray line = connection.unread.takeFirst();
            // A star at the end accepts any rest of the line: "USER *" matches "USER bob\r\n",
            // while "QUIT" matches exactly "QUIT\r\n". Both forms insist on CRLF.
            const bool wildcard = step.bytes.endsWith('*');
            const QByteArray want = wildcard ? step.bytes.chopped(1) : step.bytes;
            const bool ok = wildcard ? line.startsWith(want) && line.endsWith(crlf) : line == want + crlf;
            if (!ok) {
                // Percent-encoding makes line ends and odd bytes visible: a QUIT ended by a bare
                // LF is reported as 'QUIT%0A'. Blanks are left as they are.
                noteError(connection, QStringLiteral("expected '%1', got '%2'")
                                          .arg(QString::fromUtf8(step.bytes),
                                               QString::fromLatin1(line.toPercentEncoding(" "))));
                // After one mismatch the script can't be followed any more, so it counts as ended,
                // and the stalled flag keeps the client's later lines from adding errors of their
                // own.
                connection.finished = true;
                connection.stalled = true;
                socket->disconnectFromHost();
                return;
            }
            break;
        }
        case Step::Slow:
            ++connection.next;
            connection.busy = true;
            sendSlowly(connection, step.bytes, step.number);
            return;
        case Step::Delay:
            ++connection.next;
            connection.busy = true;
            // The socket is the timer's context, so the delay lapses with it if the client goes
            // first.
            QTimer::singleShot(step.number, socket, [this, &connection] {
                connection.busy = false;
                advance(connection);
            });
            return;
        case Step::Flood:
            // Finished but not stalled: advance() still runs on new input and clears the lines the
            // client sends meanwhile.
            connection.finished = true;
            connection.flooding = true;
            connection.floodLine = step.bytes;
            flood(connection);
            return;
        case Step::Close:
            connection.finished = true;
            connection.stalled = true;
            // Replies already written still go out before the close, whereas ABORT below drops
            // them and breaks the connection off.
            socket->disconnectFromHost();
            return;
        case Step::Abort:
            connection.finished = true;
            connection.stalled = true;
            socket->abort();
            return;
        case Step::Stall:
            connection.finished = true;
            connection.stalled = true;
            return;
        case Step::StartTls:
            ++connection.next;
            // Keeps the following steps back until the handshake is done, so their replies go out
            // encrypted.
            connection.busy = true;
            startTls(connection, [this, &connection] {
                connection.busy = false;
                advance(connection);
            });
            return;
        case Step::Invalid:
            break;
        }
        ++connection.next;
    }
    // The second call takes the finished branch above and reports lines that are left over in
    // unread.
    connection.finished = true;
    advance(connection);
}

// Sends one byte, waits delayMs and calls itself with the rest. A reply of 5 bytes at 20 ms holds
// the script for about 100 ms, as the last byte is followed by a wait too; then busy is cleared
// and the next step runs.
void ScriptedPop3Server::sendSlowly(Connection& connection, QByteArray bytes, int delayMs)
{
    if (!connection.socket)
        return;
    if (bytes.isEmpty()) {
        connection.busy = false;
        advance(connection);
        return;
    }
    connection.socket->write(bytes.left(1));
    // Pushes the byte out now; otherwise it could stay in the buffer and leave together with later
    // ones.
    connection.socket->flush();
    QTimer::singleShot(delayMs, connection.socket, [this, &connection, rest = bytes.mid(1), delayMs] {
        sendSlowly(connection, rest, delayMs);
    });
}

// Fills the socket's buffer up to the backlog and returns, and bytesWritten calls it again. The
// limit keeps memory bounded when the client reads slowly or not at all.
void ScriptedPop3Server::flood(Connection& connection)
{
    constexpr qint64 backlog = 256 * 1024;
    QSslSocket* socket = connection.socket;
    // An empty line must stop here, since the loop below would add nothing to the chunk and not
    // end.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || connection.floodLine.isEmpty())
        return;
    QByteArray chunk;
    // Whole lines are joined to at least 16 KiB: a line of 100 bytes goes in 164 times, 16400
    // bytes, so short lines do not cost a write each.
    while (chunk.size() < 16 * 1024)
        chunk += connection.floodLine;
    while (socket->bytesToWrite() < backlog)
        socket->write(chunk);
}

// Answers one command of a mailbox session. QUIT, CAPA and STLS come first because they are valid
// before login; then USER and PASS are dealt with, and what follows can rely on a logged-in
// client.
void ScriptedPop3Server::answerMailbox(Connection& connection, const QByteArray& rawLine)
{
    QSslSocket* socket = connection.socket;
    QByteArray line = rawLine;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Cut at the first blank alone, so a password may contain blanks. The command is upper-cased,
    // which makes its case irrelevant.
    const qsizetype blank = line.indexOf(' ');
    const QByteArray command = (blank < 0 ? line : line.left(blank)).toUpper();
    const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1);
    auto reply = [socket](const QByteArray& text) { socket->write(text + crlf); };
    auto idOf = [this, &connection](const QByteArray& message) {
        // With moving ids the connection's number is added, so a message listed as "abc-0" on the
        // first connection is "abc-1" on the second and looks new to the client.
        return m_uidlsMoving ? uidlOf(message) + '-' + QByteArray::number(connection.index) : uidlOf(message);
    };

    // Message numbers count from 1; a deleted message is gone for this session.
    auto messageIndex = [&connection](const QByteArray& text) {
        // Gives an index into maildrop, or -1 for text that is no number, a number out of range or
        // a deleted message. Deleting does not renumber: with 2 gone, 3 stays 3.
        bool ok = false;
        const int number = text.toInt(&ok);
        if (!ok || number < 1 || number > connection.maildrop.size() || connection.deleted.contains(number))
            return -1;
        return number - 1;
    };

    if (command == "QUIT") {
        // Deletions take effect here and nowhere else, so a connection that drops without QUIT
        // removes nothing. Messages are found by content, because m_messages may have changed
        // since the copy; of equal ones, one is removed for each mark.
        if (connection.loggedIn) {
            QList<int> gone(connection.deleted.begin(), connection.deleted.end());
            for (int number : std::as_const(gone))
                m_messages.removeOne(connection.maildrop[number - 1]);
        }
        reply("+OK bye");
        socket->disconnectFromHost();
        return;
    }

    if (command == "CAPA") {
        reply("+OK Capability list follows");
        for (const char* capability : {"TOP", "USER", "RESP-CODES", "PIPELINING"})
            reply(capability);
        for (const QByteArray& capability : std::as_const(m_extraCapabilities))
            reply(capability);
        // Offered until the connection is encrypted, then left out, so a client that asks again
        // after the handshake sees the difference.
        if (m_stls && !connection.socket->isEncrypted())
            reply("STLS");
        reply(".");
        return;
    }
    if (command == "STLS" && m_stls && !connection.socket->isEncrypted() && !connection.loggedIn) {
        // Written before the handshake starts, so it still goes out in the clear. Nothing is sent
        // afterwards: the empty function means no second greeting, and the client speaks next.
        reply("+OK Begin TLS negotiation");
        startTls(connection, [] {});
        return;
    }

    if (!connection.loggedIn) {
        if (command == "USER") {
            // Each USER starts over, so a refused name also cancels one accepted before, and PASS
            // then asks for USER again.
            connection.userGiven = false;
            if (argument.isEmpty()) {
                reply("-ERR No user specified");
            } else if (QString::fromUtf8(argument) != m_user) {
                reply("-ERR Sorry, user unknown, or access denied");
            } else {
                connection.userGiven = true;
                connection.user = m_user;
                reply("+OK");
            }
        } else if (command == "PASS") {
            if (!connection.userGiven)
                reply("-ERR USER first");
            else if (argument.isEmpty())
                reply("-ERR No password specified");
            else if (QString::fromUtf8(argument) != m_password)
                reply("-ERR Password failed for " + connection.user.toUtf8());
            else {
                connection.loggedIn = true;
                reply("+OK maildrop locked and ready");
            }
        } else {
            reply("-ERR command not valid before login");
        }
        return;
    }

    // Number and total size of the messages not deleted in this session, as STAT and LIST report
    // them.
    int count = 0;
    qint64 octets = 0;
    for (int i = 0; i < connection.maildrop.size(); ++i) {
        if (!connection.deleted.contains(i + 1)) {
            ++count;
            octets += connection.maildrop[i].size();
        }
    }

    ++m_commandCounts[command];
    // A set reply goes out as it is, whatever the maildrop holds, so STAT can contradict LIST.
    if (command == "STAT" && !m_statReply.isEmpty()) {
        reply(m_statReply);
    } else if (command == "STAT") {
        reply("+OK " + QByteArray::number(count) + ' ' + QByteArray::number(octets));
    } else if (command == "UIDL" && m_uidl && argument.isEmpty()) {
        // Deleted messages are left out and the others keep their numbers: with 2 of 3 deleted,
        // the list has 1 and 3. When serveUidl(false) is set, both UIDL branches are passed over
        // and the command is answered as unknown.
        reply("+OK");
        for (int i = 0; i < connection.maildrop.size(); ++i)
            if (!connection.deleted.contains(i + 1))
                reply(QByteArray::number(i + 1) + ' ' + idOf(connection.maildrop[i]));
        reply(".");
    } else if (command == "UIDL" && m_uidl) {
        const int index = messageIndex(argument);
        if (index < 0)
            reply("-ERR no such message");
        else
            reply("+OK " + QByteArray::number(index + 1) + ' ' + idOf(connection.maildrop[index]));
    } else if (command == "LIST" && argument.isEmpty()) {
        reply("+OK " + QByteArray::number(count) + " messages (" + QByteArray::number(octets) + " octets)");
        for (int i = 0; i < connection.maildrop.size(); ++i)
            if (!connection.deleted.contains(i + 1))
                reply(QByteArray::number(i + 1) + ' ' + QByteArray::number(connection.maildrop[i].size()));
        reply(".");
    } else if (command == "LIST") {
        const int index = messageIndex(argument);
        if (index < 0)
            reply("-ERR no such message");
        else
            reply("+OK " + QByteArray::number(index + 1) + ' ' +
                  QByteArray::number(connection.maildrop[index].size()));
    } else if (command == "TOP") {
        const QList<QByteArray> words = argument.split(' ');
        bool linesOk = false;
        // TOP needs exactly a message number and a line count; with another number of words
        // linesOk stays false and the syntax error below follows.
        const int bodyLines = words.size() == 2 ? words[1].toInt(&linesOk) : 0;
        const int index = messageIndex(words.value(0));
        if (index < 0) {
            reply("-ERR no such message");
        } else if (!linesOk || bodyLines < 0) {
            reply("-ERR syntax error");
        } else if (connection.maildrop[index].startsWith("X-Unreadable:") ||
                   connection.maildrop[index].contains("\nX-Unreadable:")) {
            // A message with this header line is listed like any other but refused here, which
            // lets a test have one that fails.
            reply("-ERR cannot read this message");
        } else {
            reply("+OK");
            QList<QByteArray> lines = connection.maildrop[index].split('\n');
            // The message ends in a line feed, so the split leaves an empty last piece that would
            // be sent as an extra blank line.
            lines.removeLast(); // after the final line end
            bool inBody = false;
            int sentBody = 0;
            for (QByteArray text : std::as_const(lines)) {
                text.chop(1); // the CR
                // Counts body lines only; the blank line after the header is sent before inBody is
                // set. For a count of 2 the tests are 0, 1 and 2 against 2, so the third body line
                // ends the loop; for 0 the header and its blank line are all that is sent.
                if (inBody && sentBody++ >= bodyLines)
                    break;
                reply(dotStuffed(text));
                if (text.isEmpty())
                    inBody = true;
            }
            reply(".");
        }
    } else if (command == "DELE") {
        const int index = messageIndex(argument);
        if (index < 0) {
            reply("-ERR no such message");
        } else {
            // Marked only; RSET can still take it back until QUIT.
            connection.deleted.insert(index + 1);
            reply("+OK message " + QByteArray::number(index + 1) + " deleted");
        }
    } else if (command == "NOOP") {
        reply("+OK");
    } else if (command == "RSET") {
        connection.deleted.clear();
        reply("+OK");
    } else {
        reply("-ERR unknown command");
    }
}

// Runs openssl to write cert.pem and key.pem into directory: self-signed, good for 2 days, for
// localhost and 127.0.0.1. With rsaBits empty the key is EC on prime256v1, with "2048" it is
// rsa:2048. It blocks for up to 30 seconds; error may be null.
bool ScriptedPop3Server::createTestCertificate(const QString& directory, QString* error,
                                               const QString& rsaBits)
{
    const QStringList key = rsaBits.isEmpty() ? QStringList{QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                                            QStringLiteral("ec_paramgen_curve:prime256v1")}
                                              : QStringList{QStringLiteral("rsa:") + rsaBits};
    QProcess openssl;
    openssl.setWorkingDirectory(directory);
    // The messages of openssl come on its error output; merged, they are in what readAll() gives
    // for the error text.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(
        QStringLiteral("openssl"),
        QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey")} + key +
            QStringList{QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("key.pem"),
                        QStringLiteral("-out"), QStringLiteral("cert.pem"), QStringLiteral("-days"),
                        QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                        QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
    const bool finished = openssl.waitForFinished(30000);
    // A run that did not start, took too long, crashed or returned an error fails here, and so
    // does one that left no certificate.
    const bool ok = finished && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0 &&
                    QFile::exists(QDir(directory).filePath(QStringLiteral("cert.pem")));
    if (!ok && error)
        *error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll());
    return ok;
}
