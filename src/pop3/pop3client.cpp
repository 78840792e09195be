#include "pop3/pop3client.h"

#include "platform/wait.h"
#include "platform/wsocket.h"
#include "pop3/bearerlogin.h"
#include "pop3/serveraddress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <climits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// How often a multi-line reply lets the event loop turn while its lines come
// in faster than that.
constexpr qint64 EventTurnMs = 10;

// Removes leading and trailing characters with codes 0 to 32.
QString trimControls(const QString& text)
{
    // A text of nothing but such characters comes out empty: begin runs up to end and the second
    // loop has nothing left.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// A line break or NUL inside a user name or password would end the command
// early and let the rest of it pass as a command of its own.
bool breaksCommandLine(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

bool isDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Overwrites a secret's characters where they lie before they are let go;
// a copy shared with another holder is left to that holder.
void wipe(QString& text)
{
    if (text.isDetached())
        std::fill(text.begin(), text.end(), QChar(0));
    text.clear();
}

void wipe(QByteArray& bytes)
{
    if (bytes.isDetached())
        std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}

// After a flood the heap holds the pages the reply took; a program that
// lives in the tray for weeks hands them back to the system at once.
void giveBackMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The run of digits at position, which it moves past; beyond int's range the
// value stays at INT_MAX.
int readDecimal(const QString& text, qsizetype& position)
{
    qint64 value = 0;
    while (position < text.size() && isDecimalDigit(text[position])) {
        value = value * 10 + (text[position].unicode() - '0');
        // Cut back after each digit, so the 64-bit value cannot overflow however long the run is.
        // "2147483648" gives 2147483647.
        if (value > INT_MAX)
            value = INT_MAX;
        ++position;
    }
    return int(value);
}

} // namespace

TPop3Client::TPop3Client(QObject* parent) : QObject(parent), m_socket(std::make_unique<TWSocket>())
{
    m_socket->OnSessionClosed = [this](QObject*, int) { SessionClosed(); };
    // ReadDataLines clears this mark before each read, so there it tells about that one piece
    // only.
    m_socket->OnLineTooLong = [this](QObject*) { m_lineCut = true; };
}

TPop3Client::~TPop3Client()
{
    // Closing the socket below must not call back into a client half gone.
    m_socket->OnSessionClosed = nullptr;
    m_socket->OnLineTooLong = nullptr;
    // The wait is not owned here and may outlive the client, while the handler that Connect put on
    // it captures this.
    if (m_wait && m_armedWait)
        m_wait->OnTimeout = nullptr;
}

TWait* TPop3Client::Wait() const
{
    return m_wait;
}

void TPop3Client::setWait(TWait* wait)
{
    // The old wait's handler captures this client and would go on marking time-outs here. The new
    // wait gets its handler at the next Connect.
    if (m_wait && m_armedWait && m_wait != wait)
        m_wait->OnTimeout = nullptr;
    m_armedWait = false;
    m_wait = wait;
    m_socket->setWaitCtrl(wait);
}

void TPop3Client::setReplyLimits(qint64 maxChars, int maxLines)
{
    m_maxReplyChars = maxChars;
    m_maxReplyLines = maxLines;
}

bool TPop3Client::ParseTwoNumbers(const QString& text, int& first, int& second)
{
    qsizetype position = 0;
    while (position < text.size() && !isDecimalDigit(text[position]))
        ++position;
    if (position == text.size()) {
        first = second = 0;
        return false;
    }
    // A count or a size has no sign: "-1" is no number of mails.
    if (position > 0 && text[position - 1] == QLatin1Char('-')) {
        first = second = 0;
        return false;
    }
    first = readDecimal(text, position);
    while (position < text.size() &&
           (text[position] == QLatin1Char(' ') || text[position] == QLatin1Char('\t') ||
            text[position] == QLatin1Char('\r') || text[position] == QLatin1Char('\n')))
        ++position;
    if (position == text.size()) {
        first = second = 0;
        return false;
    }
    if (text[position] == QLatin1Char('-')) {
        first = second = 0;
        return false;
    }
    second = readDecimal(text, position);
    return true;
}

// Reads "3 abc" as number 3 and id "abc"; blanks before, between and after are allowed. Both
// results are emptied first and filled only when the whole line has passed, so a false result
// leaves 0 and an empty id.
bool TPop3Client::ParseUidlEntry(const QString& text, int& number, QString& id)
{
    number = 0;
    id.clear();
    qsizetype position = 0;
    while (position < text.size() && text[position] == QLatin1Char(' '))
        ++position;
    const qsizetype digits = position;
    const int value = readDecimal(text, position);
    if (position == digits || position == text.size() || text[position] != QLatin1Char(' '))
        return false;
    while (position < text.size() && text[position] == QLatin1Char(' '))
        ++position;
    qsizetype end = position;
    // An id is made of visible ASCII, 0x21 to 0x7E, so it ends at the first blank or other
    // character; the loop below then accepts blanks alone.
    while (end < text.size() && text[end].unicode() >= 0x21 && text[end].unicode() <= 0x7E)
        ++end;
    const qsizetype length = end - position;
    // Anything after the id but blanks makes the line something else.
    for (qsizetype rest = end; rest < text.size(); ++rest)
        if (text[rest] != QLatin1Char(' '))
            return false;
    // Number 0 is refused, which keeps 0 free to mean that no entry was read.
    if (length < 1 || length > MaxUidlLength || value < 1)
        return false;
    number = value;
    id = text.mid(position, length);
    return true;
}

QString TPop3Client::TraceOfCommand(const QString& line)
{
    // Masks a bare PASS as well as one with an argument, in any letter case.
    if (line.compare(QLatin1String("PASS"), Qt::CaseInsensitive) == 0 ||
        line.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive))
        return QStringLiteral("> PASS ****");
    // "AUTH MECHANISM RESPONSE": the response holds the secret.
    const QStringList words = line.split(QLatin1Char(' '));
    // Two words alone, as in "AUTH XOAUTH2", hold no response and are traced whole. A response
    // sent as a line of its own is not recognised here, so its sender has to supply the trace
    // text.
    if (words.size() > 2 && words[0].compare(QLatin1String("AUTH"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("> ") + words[0] + QLatin1Char(' ') + words[1] + QStringLiteral(" ****");
    return QStringLiteral("> ") + line;
}

void TPop3Client::EmitDisplay(const QString& text)
{
    if (OnDisplay)
        OnDisplay(this, text);
}

bool TPop3Client::Fail(const QString& text)
{
    m_errorMessage = text;
    m_endedByClient = true;
    EmitDisplay(text);
    return false;
}

void TPop3Client::Fire(const TNotifyEvent& event)
{
    if (event)
        event(this);
}

// Puts the state back to disconnected, so that the next command that needs a login begins with a
// new Connect.
void TPop3Client::SessionClosed()
{
    if (m_wait)
        m_wait->Stop();
    m_state = pop3Disconnected;
}

void TPop3Client::IssueCommand(const QString& line)
{
    IssueCommand(line, TraceOfCommand(line));
}

void TPop3Client::IssueCommand(const QString& line, const QString& trace)
{
    EmitDisplay(trace);
    // Events run between the trace and the send. Code reached from them must not issue a command
    // of its own, as it would go out ahead of this one.
    QCoreApplication::processEvents();
    m_socket->SendStr(line.toUtf8() + "\r\n");
}

bool TPop3Client::ReadReply()
{
    m_replyTimedOut = false;
    m_endedByClient = false;
    // A status line is read whole, so that an overlong one cannot be taken
    // for the reply to the next command.
    m_socket->ReadWholeLine(m_timeOut, m_lastResponse, MaxStatusLine, MaxStatusLineBytes);
    EmitDisplay(QStringLiteral("< ") + m_lastResponse);
    if (!m_socket->LastLineComplete())
        return BrokenReply();
    return !m_lastResponse.isEmpty() && m_lastResponse[0] == QLatin1Char('+');
}

bool TPop3Client::BrokenReply()
{
    // Half a line is no reply: "+OK 3 3" cut off before the rest of its
    // numbers, or "+OK " whose rest would come as the answer to the next
    // command.
    m_lastResponse.clear();
    if (m_socket->LastLineOverlong()) {
        Fail(QStringLiteral("-ERR Reply too long"));
        giveBackMemory();
    } else if (m_socket->State() == wsConnected) {
        m_replyTimedOut = true;
    }
    m_socket->Close();
    m_state = pop3Disconnected;
    return false;
}

int TPop3Client::lineTicks() const
{
    // A time-out of no ticks waits as long as the wait's default count.
    return m_timeOut > 0 ? m_timeOut : TWait::StartCount(QString());
}

bool TPop3Client::Connect()
{
    if (!m_wait)
        return Fail(QStringLiteral("-ERR No wait object"));
    m_wait->OnTimeout = [this](QObject*) { m_timedOut = true; };
    m_armedWait = true;
    m_timedOut = false;
    if (m_state != pop3Disconnected)
        return true;
    m_errorMessage.clear();
    m_endedByClient = false;
    m_capabilities.clear();
    m_capaAnswered = false;
    m_replyTimedOut = false;
    m_statCount = -1;
    m_securityStop = SecurityStop::None;
    m_tlsFailure = TlsFailure::None;
    if (m_host.isEmpty())
        return Fail(QStringLiteral("-ERR No host specified"));

    const ServerAddress address = ServerAddress::parse(m_host);
    // A pinned certificate is a promise of TLS: without it there is nothing to check.
    const bool stlsRequired = m_requireStls || address.stlsRequired() || !m_pinnedSha256.isEmpty();
    if (!address.isValid()) {
        // Reported as the socket reports a name it cannot resolve, so that
        // the user is told the address is wrong.
        return Fail(QStringLiteral("-ERR SetAddr: Cannot convert host address '") + m_host +
                    QLatin1Char('\''));
    }
    try {
        m_socket->setProto(QStringLiteral("tcp"));
        m_socket->setPort(address.port());
        // A plain name goes to the socket as written, so that its error text
        // quotes the Host the user gave.
        const bool plainName =
            address.port() == QLatin1String("pop3") && !address.tls() && address.host() == m_host.trimmed();
        m_socket->setAddr(plainName ? m_host : address.host());
        m_socket->setTls(address.tls());
        m_socket->setUpgradable(!address.tls());
        m_socket->setCaFile(m_caFile);
        m_socket->setPinnedSha256(m_pinnedSha256);
        m_socket->OnDataAvailable = nullptr;
        m_socket->Connect();
        if (!address.tls() && stlsRequired)
            m_socket->PrepareTls();
    } catch (const ESocketException& error) {
        return Fail(QStringLiteral("-ERR ") + error.Message());
    }

    if (!m_socket->WaitForState(wsConnected, m_timeOut)) {
        QString text = QStringLiteral("-ERR Can't connect to host '") + m_host + QLatin1Char('\'');
        // With TLS the user needs to know why, e.g. an untrusted certificate.
        if (address.tls() && !m_socket->LastErrorText().isEmpty())
            text += QStringLiteral(" (") + m_socket->LastErrorText() + QLatin1Char(')');
        if (m_socket->LastTlsFailure() != TlsFailure::None) {
            m_securityStop = SecurityStop::TlsFailed;
            m_tlsFailure = m_socket->LastTlsFailure();
        }
        Fail(text);
        m_socket->Close();
        return false;
    }
    EmitDisplay(QStringLiteral("Connected with POP3 server"));
    if (!ReadReply()) {
        // A greeting that never came whole would leave the failure without a
        // text; it is told as the same failure of a data line would be.
        // A greeting too long for any status line has said so already.
        if (m_errorMessage.isEmpty()) {
            if (m_replyTimedOut)
                Fail(QStringLiteral("-ERR Receive Timeout"));
            else if (m_lastResponse.isEmpty() && m_socket->State() != wsConnected)
                Fail(QStringLiteral("-ERR Disconneced unexpectedly"));
            else
                m_errorMessage = m_lastResponse;
        }
        m_socket->Close();
        return false;
    }
    m_state = pop3WaitingUser;
    return Negotiate(address.tls(), stlsRequired);
}

// Gives up a session that is still being set up. tell is false when Fail has already kept and
// shown the text, so that it is not displayed twice.
bool TPop3Client::Abandon(const QString& text, bool tell)
{
    if (tell)
        Fail(text);
    m_socket->Close();
    m_state = pop3Disconnected;
    return false;
}

bool TPop3Client::Negotiate(bool tlsAlready, bool stlsRequired)
{
    if (!AskCapabilities())
        return false;
    if (tlsAlready)
        return true;
    if (!HasCapability(QStringLiteral("STLS"))) {
        if (stlsRequired)
            return StopForSecurity(
                SecurityStop::StlsNotOffered,
                QStringLiteral("-ERR The server does not offer STLS, so the password is not sent"));
        return true;
    }
    return StartTls();
}

bool TPop3Client::AskCapabilities()
{
    if (Capa())
        return true;
    // The list broke off and said why: its rest would pass as later replies.
    if (!m_errorMessage.isEmpty())
        return Abandon(m_errorMessage, false);
    if (m_replyTimedOut)
        return Abandon(QStringLiteral("-ERR Receive Timeout"));
    if (m_socket->State() != wsConnected)
        return Abandon(QStringLiteral("-ERR Disconneced unexpectedly"));
    // No CAPA at this server (or no answer in time, or an odd one): it is
    // served as a server that lists nothing, and the login meets whatever
    // comes next.
    return true;
}

bool TPop3Client::StartTls()
{
    const QString cannotConnect = QStringLiteral("-ERR Can't connect to host '") + m_host + QLatin1Char('\'');
    IssueCommand(QStringLiteral("STLS"));
    if (!ReadReply()) {
        if (!m_errorMessage.isEmpty())
            return Abandon(m_errorMessage, false);
        if (m_replyTimedOut)
            return Abandon(QStringLiteral("-ERR Receive Timeout"));
        if (m_lastResponse.isEmpty() && m_socket->State() != wsConnected)
            return Abandon(QStringLiteral("-ERR Disconneced unexpectedly"));
        if (m_lastResponse.isEmpty())
            return Abandon(QStringLiteral("-ERR Receive Timeout"));
        return StopForSecurity(SecurityStop::StlsRefused,
                               QStringLiteral("-ERR The server refused STLS, so the password is not sent"));
    }
    if (!m_socket->StartTls()) {
        m_tlsFailure = m_socket->LastTlsFailure();
        return StopForSecurity(SecurityStop::TlsFailed, cannotConnect + QStringLiteral(" (") +
                                                            m_socket->LastErrorText() + QLatin1Char(')'));
    }
    if (!m_socket->WaitForState(wsConnected, m_timeOut)) {
        const bool timedOut = m_socket->LastErrorText().isEmpty();
        const QString reason =
            timedOut ? QStringLiteral("the TLS handshake did not finish in time") : m_socket->LastErrorText();
        m_tlsFailure = timedOut ? TlsFailure::TimedOut : m_socket->LastTlsFailure();
        if (m_tlsFailure == TlsFailure::None)
            m_tlsFailure = TlsFailure::Other;
        return StopForSecurity(SecurityStop::TlsFailed,
                               cannotConnect + QStringLiteral(" (") + reason + QLatin1Char(')'));
    }
    EmitDisplay(QStringLiteral("TLS started, server certificate SHA-256 ") +
                TWSocket::FingerprintText(TWSocket::Sha256Of(m_socket->PeerCertificate())));
    // What the server listed before TLS may have been altered on the way.
    return AskCapabilities();
}

bool TPop3Client::StopForSecurity(SecurityStop stop, const QString& text)
{
    m_securityStop = stop;
    return Abandon(text);
}

bool TPop3Client::Encrypted() const
{
    return m_socket->Encrypted();
}

bool TPop3Client::SessionResumed() const
{
    return m_socket->SessionResumed();
}

QSslCertificate TPop3Client::PeerCertificate() const
{
    return m_socket->PeerCertificate();
}

bool TPop3Client::HasPeerCertificate() const
{
    return m_socket->HasPeerCertificate();
}

QList<QSslError> TPop3Client::CertificateErrors() const
{
    return m_socket->CertificateErrors();
}

bool TPop3Client::PinSuperseded() const
{
    return m_socket->PinSuperseded();
}

bool TPop3Client::CertificateChanged() const
{
    return m_socket->CertificateChanged();
}

bool TPop3Client::User()
{
    if (m_state > pop3WaitingUser)
        return Fail(QStringLiteral("-ERR USER command invalid now"));
    if (m_state == pop3Disconnected && !Connect())
        return false;
    if (!m_socket->Encrypted() && OnClearTextLogin && !OnClearTextLogin(*this))
        return StopForSecurity(SecurityStop::ClearTextDeclined,
                               QStringLiteral("-ERR The login was not sent unencrypted"));
    return SendLogin(QStringLiteral("USER "), m_userName,
                     QStringLiteral("-ERR Invalid character in user name"), pop3WaitingPass);
}

bool TPop3Client::Pass()
{
    if (m_state > pop3WaitingPass)
        return Fail(QStringLiteral("-ERR PASS command invalid now"));
    // A token replaces both USER and PASS. Authenticate connects by itself and refuses a session
    // in which USER has already been accepted.
    if (!m_bearerToken.isEmpty())
        return Authenticate();
    if (m_state < pop3WaitingPass && !User())
        return false;
    return SendLogin(QStringLiteral("PASS "), m_passWord,
                     QStringLiteral("-ERR Invalid character in password"), pop3Transaction);
}

// Logs in with a bearer token, going from the wait for a user name straight to the transaction
// state. All checks on this side come before the first AUTH command, so a token that fails one of
// them is not sent.
bool TPop3Client::Authenticate()
{
    if (m_state > pop3WaitingUser)
        return Fail(QStringLiteral("-ERR AUTH command invalid now"));
    // Connect has asked CAPA already.
    if (m_state == pop3Disconnected && !Connect())
        return false;
    const BearerLogin::Mechanism mechanism = BearerLogin::choose(m_capabilities);
    if (mechanism == BearerLogin::Mechanism::None)
        return Fail(QStringLiteral("-ERR The server offers no token login (SASL XOAUTH2 or OAUTHBEARER)"));
    const QString user = trimControls(m_userName), token = trimControls(m_bearerToken);
    if (breaksCommandLine(user))
        return Fail(QStringLiteral("-ERR Invalid character in user name"));
    // Code 1 separates the fields inside an XOAUTH2 or OAUTHBEARER response, so one within the
    // token would end its field early.
    if (breaksCommandLine(token) || token.contains(QChar(1)))
        return Fail(QStringLiteral("-ERR Invalid character in token"));
    if (!BearerLogin::mayTravel(m_socket->Encrypted(), m_socket->PeerAddress()))
        return Fail(QStringLiteral("-ERR The token is sent only over an encrypted connection (STLS or TLS)"));

    const QString command = QStringLiteral("AUTH ") + BearerLogin::name(mechanism);
    const QString response = BearerLogin::initialResponse(mechanism, user, token);
    // The 1 counts the blank between command and response. When the line would be too long, AUTH
    // goes out alone and the response follows as a line of its own after the server's challenge.
    if (command.size() + 1 + response.size() <= BearerLogin::MaxAuthCommand) {
        IssueCommand(command + QLatin1Char(' ') + response);
    } else {
        IssueCommand(command);
        if (!ReadReply())
            return false;
        if (!BearerLogin::isChallenge(m_lastResponse))
            return Fail(QStringLiteral("-ERR AUTH: the server sent no challenge"));
        // TraceOfCommand would show this bare line in full, so a masked trace goes with it.
        IssueCommand(response, QStringLiteral("> ****"));
    }
    if (!ReadReply())
        return false;
    // A challenge begins with "+" too, so a true result from ReadReply does not yet mean that the
    // login succeeded.
    if (BearerLogin::isChallenge(m_lastResponse)) {
        // A refused token: the challenge carries the server's reason, and the
        // -ERR follows the client's acknowledgement.
        IssueCommand(BearerLogin::failureAcknowledgement(mechanism));
        // Takes the closing reply off the connection and leaves it in m_lastResponse; the login
        // has failed whatever it says.
        ReadReply();
        return false;
    }
    m_state = pop3Transaction;
    return true;
}

bool TPop3Client::SendLogin(const QString& command, const QString& value, const QString& invalidText,
                            TPop3State next)
{
    QString trimmed = trimControls(value);
    if (breaksCommandLine(trimmed)) {
        wipe(trimmed);
        return Fail(invalidText);
    }
    // The trace of PASS masks whatever follows it, so it needs no copy of
    // the password; the line is put together in buffers of our own, so that
    // no copy of it outlives the sending.
    const QString masked = TraceOfCommand(command);
    const QString trace =
        masked.endsWith(QLatin1String(" ****")) ? masked : TraceOfCommand(command + trimmed);
    QByteArray value8 = trimmed.toUtf8();
    wipe(trimmed);
    QByteArray line = command.toUtf8();
    line.reserve(line.size() + value8.size() + 2);
    line += value8;
    line += "\r\n";
    wipe(value8);
    EmitDisplay(trace);
    QCoreApplication::processEvents();
    try {
        m_socket->SendStr(line);
    } catch (...) {
        wipe(line);
        throw;
    }
    wipe(line);
    if (!ReadReply())
        return false;
    m_state = next;
    return true;
}

// Logs in first if the session is not that far, then sends the command and reads its status line.
// "TOP" with the argument "3 0" goes out as "TOP 3 0"; an empty argument adds no blank.
bool TPop3Client::RunTransaction(const QString& command, const QString& argument)
{
    if (m_state < pop3Transaction && !Pass())
        return false;
    if (m_state != pop3Transaction)
        return Fail(QStringLiteral("-ERR ") + command + QStringLiteral(" command invalid now"));
    IssueCommand(argument.isEmpty() ? command : command + QLatin1Char(' ') + argument);
    return ReadReply();
}

bool TPop3Client::Stat()
{
    m_msgCount = 0;
    m_msgSize = 0;
    if (!RunTransaction(QStringLiteral("STAT"), {}))
        return false;
    if (!ParseTwoNumbers(m_lastResponse, m_msgCount, m_msgSize))
        return false;
    m_statCount = m_msgCount;
    return true;
}

bool TPop3Client::List()
{
    if (m_msgNum > 0) {
        if (!RunTransaction(QStringLiteral("LIST"), QString::number(m_msgNum)))
            return false;
        return ParseTwoNumbers(m_lastResponse, m_msgNum, m_msgSize);
    }
    if (!RunTransaction(QStringLiteral("LIST"), {}))
        return false;
    return ReadMultiLineReply(ReplyKind::Listing, &TPop3Client::ParseListEntry, OnListBegin, OnListLine,
                              OnListEnd);
}

// A line without two numbers sets both fields to 0 and does not stop the list.
void TPop3Client::ParseListEntry()
{
    ParseTwoNumbers(m_lastResponse, m_msgNum, m_msgSize);
}

bool TPop3Client::Uidl()
{
    if (!RunTransaction(QStringLiteral("UIDL"), {}))
        return false;
    return ReadMultiLineReply(ReplyKind::Listing, &TPop3Client::ParseUidlLine, OnUidlBegin, OnUidlLine,
                              OnUidlEnd);
}

bool TPop3Client::Uidl(int number)
{
    if (!RunTransaction(QStringLiteral("UIDL"), QString::number(number)))
        return false;
    // The reply is "+OK n id": the entry follows the status word.
    const qsizetype blank = m_lastResponse.indexOf(QLatin1Char(' '));
    int replied = 0;
    // In "+OK 3 abc" the first blank is at 3, so "3 abc" is parsed. Without a blank the parser is
    // not called and m_msgUidl keeps its old text, so the id counts only after a true result.
    const bool ok = blank > 0 && ParseUidlEntry(m_lastResponse.mid(blank + 1), replied, m_msgUidl);
    m_msgNum = replied;
    // An entry for another mail than the one asked about is a failure.
    return ok && replied == number;
}

// A line that is no entry leaves number 0 and an empty id in place when the line event fires.
void TPop3Client::ParseUidlLine()
{
    ParseUidlEntry(m_lastResponse, m_msgNum, m_msgUidl);
}

bool TPop3Client::Top()
{
    if (m_msgLines < 0)
        return false;
    if (!RunTransaction(QStringLiteral("TOP"),
                        QString::number(m_msgNum) + QLatin1Char(' ') + QString::number(m_msgLines)))
        return false;
    return ReadMultiLineReply(m_msgLines == 0 ? ReplyKind::Header : ReplyKind::Message, nullptr,
                              OnMessageBegin, OnMessageLine, OnMessageEnd);
}

bool TPop3Client::ListAndTop(const QList<int>& numbers, int window,
                             const std::function<void(int number)>& done)
{
    if (m_msgLines < 0)
        return false;
    if (window <= 1) {
        for (const int number : numbers) {
            m_msgNum = number;
            if (!List())
                return false;
            m_msgNum = number; // the reply has overwritten it
            if (!Top())
                return false;
            done(number);
        }
        return true;
    }
    if (m_state < pop3Transaction && !Pass())
        return false;
    if (m_state != pop3Transaction)
        return Fail(QStringLiteral("-ERR LIST command invalid now"));

    qsizetype sent = 0;
    auto sendAhead = [&](qsizetype upTo) {
        QByteArray bytes;
        for (; sent < upTo && sent < numbers.size(); ++sent) {
            const QString number = QString::number(numbers[sent]);
            const QString list = QStringLiteral("LIST ") + number;
            const QString top =
                QStringLiteral("TOP ") + number + QLatin1Char(' ') + QString::number(m_msgLines);
            EmitDisplay(TraceOfCommand(list));
            EmitDisplay(TraceOfCommand(top));
            bytes += list.toUtf8() + "\r\n" + top.toUtf8() + "\r\n";
        }
        if (bytes.isEmpty())
            return;
        QCoreApplication::processEvents();
        m_socket->SendStr(bytes);
    };
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        sendAhead(i + window);
        const int number = numbers[i];
        bool read = ReadReply();
        m_msgNum = number;
        read = read && ParseTwoNumbers(m_lastResponse, m_msgNum, m_msgSize);
        if (read) {
            read = ReadReply();
            m_msgNum = number;
        }
        if (read)
            read = ReadMultiLineReply(m_msgLines == 0 ? ReplyKind::Header : ReplyKind::Message, nullptr,
                                      OnMessageBegin, OnMessageLine, OnMessageEnd);
        if (!read) {
            // The replies still due would be taken for the answers to the
            // next commands.
            m_socket->Close();
            return false;
        }
        done(number);
    }
    return true;
}

bool TPop3Client::Dele()
{
    // DELE only marks the mail; a POP3 server removes it when QUIT ends the session.
    return RunTransaction(QStringLiteral("DELE"), QString::number(m_msgNum));
}

bool TPop3Client::Capa()
{
    // A new connection asks CAPA itself.
    if (m_state == pop3Disconnected)
        return Connect() && m_capaAnswered;
    m_capabilities.clear();
    m_capaAnswered = false;
    IssueCommand(QStringLiteral("CAPA"));
    if (!ReadReply())
        return false;
    if (ReadMultiLineReply(ReplyKind::Capabilities, &TPop3Client::ParseCapability, {}, {}, {})) {
        m_capaAnswered = true;
        return true;
    }
    // A list cut short may lack what the server has, or end in half a line.
    m_capabilities.clear();
    return false;
}

void TPop3Client::ParseCapability()
{
    // A data line, as the server wrote it: not a reply of the trace, where a
    // server's own words could pass for one of its replies.
    Fire(OnCapaLine);
    if (m_pieceContinues && !m_capabilities.isEmpty())
        m_capabilities.last() += m_lastResponse;
    else
        m_capabilities << m_lastResponse;
}

bool TPop3Client::HasCapability(const QString& name) const
{
    // Only the first word of a line is the name, and it must match whole: "SASL XOAUTH2" is found
    // as "SASL".
    for (const QString& line : m_capabilities)
        if (line.section(QLatin1Char(' '), 0, 0).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TPop3Client::WipePassWord()
{
    wipe(m_passWord);
}

void TPop3Client::Abort()
{
    m_state = pop3Disconnected;
    m_socket->Close();
}

bool TPop3Client::Quit()
{
    if (m_state == pop3Disconnected)
        return true;
    bool ok = false;
    try {
        IssueCommand(QStringLiteral("QUIT"));
        ok = ReadReply();
    } catch (...) {
        ok = false;
    }
    m_state = pop3Disconnected;
    m_socket->Close();
    giveBackMemory();
    return ok;
}

bool TPop3Client::ReadMultiLineReply(ReplyKind kind, Parser parser, const TNotifyEvent& beginEvent,
                                     const TNotifyEvent& lineEvent, const TNotifyEvent& endEvent)
{
    Fire(beginEvent);
    bool result = false;
    try {
        result = ReadDataLines(kind, parser, lineEvent);
    } catch (...) {
        Fire(endEvent);
        throw;
    }
    Fire(endEvent);
    return result;
}

TPop3Client::ReplyBounds TPop3Client::replyBounds(ReplyKind kind) const
{
    const qint64 line = lineTicks();
    const auto ticks = [line](qint64 timeOuts) { return int(std::min<qint64>(line * timeOuts, INT_MAX)); };
    switch (kind) {
    case ReplyKind::Header:
        return {std::min(m_maxReplyChars, MaxHeaderChars), std::min(m_maxReplyLines, MaxHeaderLines),
                ticks(HeaderTimeOuts)};
    case ReplyKind::Capabilities:
        return {std::min(m_maxReplyChars, MaxCapabilityChars), std::min(m_maxReplyLines, MaxCapabilityLines),
                ticks(1)};
    case ReplyKind::Listing: {
        int lines = m_maxReplyLines;
        if (m_statCount >= 0)
            lines = int(std::min<qint64>(lines, qint64(m_statCount) + ListingSlack));
        return {m_maxReplyChars, lines, ticks(1 + lines / ListingLinesPerTimeOut)};
    }
    case ReplyKind::Message:
        break;
    }
    return {m_maxReplyChars, m_maxReplyLines, ticks(1 + m_maxReplyLines / ListingLinesPerTimeOut)};
}

bool TPop3Client::ReadDataLines(ReplyKind kind, Parser parser, const TNotifyEvent& lineEvent)
{
    m_replyTimedOut = false;
    const ReplyBounds bounds = replyBounds(kind);
    const qint64 tickMs = std::max(m_wait ? m_wait->Interval() : 1000, 1);
    QElapsedTimer spent;
    spent.start();
    // Abandoned in its middle: its rest would pass as the replies to later
    // commands, so the connection goes with it.
    const auto abandon = [this](const QString& text) {
        Fail(text);
        m_socket->Close();
        m_state = pop3Disconnected;
        giveBackMemory();
        return false;
    };
    bool previousCut = false;
    qint64 nextTurnMs = EventTurnMs;
    qint64 chars = 0;
    int pieces = 0;
    for (;;) {
        m_lineCut = false;
        // The clock is read once a line: on a long listing even that shows.
        qint64 elapsed = spent.elapsed();
        if (elapsed >= nextTurnMs) {
            // The window keeps painting and timers keep firing while a long
            // reply comes in; a turn of the event loop after every line
            // would cost more than reading the line.
            QCoreApplication::processEvents();
            elapsed = spent.elapsed();
            nextTurnMs = elapsed + EventTurnMs;
        }
        // Ticks left of the whole reply's time.
        const qint64 ticksLeft = bounds.totalTicks - elapsed / tickMs;
        if (ticksLeft <= 0) {
            m_replyTimedOut = true;
            return abandon(QStringLiteral("-ERR Receive Timeout"));
        }
        const int count = int(std::min<qint64>(lineTicks(), ticksLeft));
        // The lines that came before the server's close are read first: a
        // whole reply followed at once by the close is a whole reply.
        m_socket->ReadLine(count, m_lastResponse);
        if (!m_socket->LastLineComplete() && m_socket->State() != wsConnected)
            return Fail(QStringLiteral("-ERR Disconneced unexpectedly"));
        if (m_timedOut || !m_socket->LastLineComplete()) {
            m_replyTimedOut = true;
            return abandon(QStringLiteral("-ERR Receive Timeout"));
        }
        if (!previousCut && m_lastResponse == QLatin1String(".")) {
            m_lastResponse.clear();
            // What came with the reply is handled before the next command
            // (the socket's end check is a queued call): a server that
            // closed right after its reply has ended the session.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
            return true;
        }
        if (!previousCut && m_lastResponse.size() > 1 && m_lastResponse[0] == QLatin1Char('.'))
            m_lastResponse.remove(0, 1);

        chars += m_lastResponse.size() + (m_lineCut ? 0 : 2);
        if (chars > bounds.maxChars || ++pieces > bounds.maxLines)
            return abandon(QStringLiteral("-ERR Reply too long"));

        m_pieceContinues = previousCut;
        if (parser)
            (this->*parser)();
        Fire(lineEvent);
        previousCut = m_lineCut;
    }
}
