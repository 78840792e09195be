// TPop3Client: one POP3 session, run synchronously; it reports what it does and shows nothing itself.
#pragma once

#include "platform/tlsfailure.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class TWait;
class TWSocket;

enum TPop3State : std::uint8_t
{
    pop3Disconnected,
    pop3WaitingUser,
    pop3WaitingPass,
    pop3Transaction,
    pop3Update,
};

using TPop3Display = std::function<void(QObject* sender, const QString& msg)>;

// Why the client stopped a connection for its security, before any login.
enum class SecurityStop : std::uint8_t
{
    None,
    StlsNotOffered,    // TLS was required, and the server did not offer STLS
    StlsRefused,       // the server answered STLS with "-ERR"
    TlsFailed,         // the handshake failed: TPop3Client::LastTlsFailure says why
    ClearTextDeclined, // OnClearTextLogin answered no
};
using TNotifyEvent = std::function<void(QObject* sender)>;

// One POP3 session with one server, run synchronously: each operation sends
// its command and waits for the reply while the event loop keeps turning.
// While the lines of a multi-line reply are there to be read, it turns every
// few milliseconds and once at the reply's end, not after every line (a
// listing of 100,000 mails would spend most of its time in the loop).
// Everything it does is reported through OnDisplay; it never shows anything.
//
// Wire text is held one character per byte (Latin-1), so LastResponse keeps
// every byte the server sent; commands are sent as UTF-8.
//
// Host may be a plain name or address (port 110), "host:port", "[v6]:port",
// "pop3://host[:port]", "pop3s://host[:port]" or "pop3+stls://host[:port]";
// pop3s and port 995 mean implicit TLS. A Host of none of these forms fails
// like a name that does not resolve ("-ERR SetAddr: Cannot convert host
// address '...'"); a failed TLS connect adds its reason in parentheses after
// the "Can't connect" text.
//
// Connect asks CAPA after the greeting. On a plain connection whose server
// lists STLS it sends STLS and turns the connection into TLS, with the same
// checks as implicit TLS, before anything else is sent; a refused STLS or a
// failed handshake ends the connection, which never goes on in the clear.
// With RequireStls, a pinned certificate or a pop3+stls address, a server
// that does not offer STLS is left before the login.
// A user name or password holding CR, LF or NUL is never sent.
class TPop3Client : public QObject
{
    Q_OBJECT
public:
    explicit TPop3Client(QObject* parent = nullptr);
    ~TPop3Client() override;

    QString Host() const { return m_host; }
    void setHost(const QString& host) { m_host = host; }
    QString UserName() const { return m_userName; }
    void setUserName(const QString& name) { m_userName = name; }
    QString PassWord() const { return m_passWord; }
    void setPassWord(const QString& password) { m_passWord = password; }
    // Overwrites the password where the client holds it, and forgets it.
    void WipePassWord();
    // An OAuth 2.0 access token: when set, the login is AUTH XOAUTH2 or
    // OAUTHBEARER (as the server's CAPA offers) as UserName with it, not USER/PASS.
    QString BearerToken() const { return m_bearerToken; }
    void setBearerToken(const QString& token) { m_bearerToken = token; }
    TWait* Wait() const;
    void setWait(TWait* wait);
    int TimeOut() const { return m_timeOut; }
    void setTimeOut(int ticks) { m_timeOut = ticks; }
    // Extra certificate authorities (PEM) trusted for TLS, besides the system's.
    QString CaFile() const { return m_caFile; }
    void setCaFile(const QString& pemFile) { m_caFile = pemFile; }
    // Refuse to log in on a plain connection that STLS cannot encrypt. A
    // pinned certificate requires it too.
    bool RequireStls() const { return m_requireStls; }
    void setRequireStls(bool required) { m_requireStls = required; }
    // The SHA-256 digest of the one certificate trusted for this server
    // whatever its chain or name; every other certificate is then refused.
    QByteArray PinnedSha256() const { return m_pinnedSha256; }
    void setPinnedSha256(const QByteArray& digest) { m_pinnedSha256 = digest; }

    // Whether the open connection is encrypted (implicit TLS or STLS).
    bool Encrypted() const;
    // Whether its handshake resumed the TLS session of an earlier connection
    // of this client to the same server, as a server allows between checks.
    bool SessionResumed() const;
    // The last handshake's server certificate, and why it was refused: its
    // errors (none when it was trusted), or that it is not the pinned one.
    QSslCertificate PeerCertificate() const;
    // Whether there is one, asked without loading the TLS libraries.
    bool HasPeerCertificate() const;
    QList<QSslError> CertificateErrors() const;
    bool CertificateChanged() const;
    // Why the last Connect ended the connection for its security; None when
    // it did not. Cleared by each connection attempt.
    SecurityStop LastSecurityStop() const { return m_securityStop; }
    // The connection's certificate replaced the pinned one: the system's
    // authorities vouch for it. The owner drops the pin.
    bool PinSuperseded() const;
    // With SecurityStop::TlsFailed: what went wrong in the handshake.
    TlsFailure LastTlsFailure() const { return m_tlsFailure; }

    QString ErrorMessage() const { return m_errorMessage; }
    // Whether the client itself ended the attempt after the last reply it
    // read: its ErrorMessage, not that reply, says why.
    bool EndedByClient() const { return m_endedByClient; }
    QString LastResponse() const { return m_lastResponse; }
    TPop3State ProtocolState() const { return m_state; }
    int MsgCount() const { return m_msgCount; }
    int MsgSize() const { return m_msgSize; }
    int MsgLines() const { return m_msgLines; }
    void setMsgLines(int lines) { m_msgLines = lines; }
    int MsgNum() const { return m_msgNum; }
    void setMsgNum(int number) { m_msgNum = number; }
    // The unique id of message MsgNum, from the last UIDL reply or data line;
    // empty when that line carried no id that RFC 1939 allows.
    QString MsgUidl() const { return m_msgUidl; }
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    bool Connect();
    bool User();
    bool Pass();
    // The token login; Pass() runs it when a BearerToken is set. A server
    // whose CAPA offers neither mechanism fails it with its own text.
    bool Authenticate();
    bool Stat();
    bool List();
    bool Top();
    bool Dele();
    bool Quit();
    // Ends the connection at once, without QUIT: a wait for the server
    // returns as if the server had closed it. For a mailbox that goes away
    // while its check runs.
    void Abort();
    // CAPA: asks the server what it supports; from pop3Disconnected the
    // CAPA of Connect is the answer. A positive reply fills Capabilities,
    // one OnCapaLine per line (a data line: never traced through OnDisplay);
    // a negative one (a server that knows no CAPA) leaves them empty.
    bool Capa();

    // The lines of the last CAPA reply of this connection, as sent.
    QStringList Capabilities() const { return m_capabilities; }
    // Whether the last CAPA reply listed name as its first word (case-insensitive).
    bool HasCapability(const QString& name) const;
    // "UIDL": the unique ids of all messages, one OnUidlLine per data line
    // with MsgNum and MsgUidl set from it.
    bool Uidl();
    // "UIDL n": MsgNum and MsgUidl from the reply; true only when it names
    // message n with a valid id.
    bool Uidl(int number);
    // "LIST n" and "TOP n MsgLines" for each of numbers, in this session
    // (logging in if need be). With window above 1 the commands of up to
    // window messages go out ahead of their replies (RFC 2449 PIPELINING:
    // only for a server whose CAPA lists it). For each message, once its
    // TOP reply has been read (the message events fired), done(number) runs
    // with MsgNum and MsgSize from its LIST reply. False at the first
    // failure; a failure while commands are still unanswered closes the
    // connection, whose later replies could not be told apart.
    bool ListAndTop(const QList<int>& numbers, int window, const std::function<void(int number)>& done);

    TPop3Display OnDisplay;
    // Asked before USER goes out on a connection that is not encrypted; an
    // answer of false ends the connection with nothing of the login sent.
    // Unset: the login goes.
    std::function<bool(TPop3Client& sender)> OnClearTextLogin;
    TNotifyEvent OnMessageBegin, OnMessageEnd, OnMessageLine;
    TNotifyEvent OnListBegin, OnListEnd, OnListLine;
    TNotifyEvent OnUidlBegin, OnUidlEnd, OnUidlLine;
    // One line of a CAPA reply, in LastResponse (a piece of it for a line
    // longer than a piece).
    TNotifyEvent OnCapaLine;

    // Reads two decimal numbers from text as the client reads STAT and LIST
    // replies; numbers beyond int's range saturate, and a number with a
    // minus sign fails the reading as no number at all would.
    static bool ParseTwoNumbers(const QString& text, int& first, int& second);
    // Reads "number id" as in a UIDL reply; false (0 and an empty id) unless
    // the id is 1 to 70 characters from 0x21 to 0x7E, as RFC 1939 allows.
    static bool ParseUidlEntry(const QString& text, int& number, QString& id);
    static constexpr int MaxUidlLength = 70;
    // The trace text of a command line: the password of PASS and the initial
    // response of AUTH are masked.
    static QString TraceOfCommand(const QString& line);

    // A multi-line reply that grows beyond either bound is abandoned: a server
    // that floods data lines, each one in time, would otherwise never let the
    // read end. The defaults are far beyond any header or listing.
    static constexpr qint64 DefaultMaxReplyChars = 64 * 1024 * 1024;
    static constexpr int DefaultMaxReplyLines = 1000000;
    void setReplyLimits(qint64 maxChars, int maxLines);

    // The longest status line kept in LastResponse (RFC 1939 allows 512
    // octets); the rest of a longer one is read and dropped, up to
    // MaxStatusLineBytes: a line that goes on beyond them fails the reply
    // with "-ERR Reply too long". A status line has TimeOut ticks in all.
    static constexpr int MaxStatusLine = 512;
    static constexpr qint64 MaxStatusLineBytes = 64 * 1024;

    // Every multi-line reply has a time for the whole of it, besides each
    // line's TimeOut, in proportion to what it holds; past any bound the
    // reply fails with "-ERR Reply too long" or "-ERR Receive Timeout" and
    // the connection goes, since the rest of the reply would pass as later
    // replies.
    //
    // A header block (TOP n 0) is small: at most MaxHeaderLines lines and
    // MaxHeaderChars characters, within HeaderTimeOuts times TimeOut.
    static constexpr int MaxHeaderLines = 2000;
    static constexpr qint64 MaxHeaderChars = 256 * 1024;
    static constexpr int HeaderTimeOuts = 4;
    // A CAPA reply is smaller still, and all of it comes within one TimeOut.
    static constexpr int MaxCapabilityLines = 256;
    static constexpr qint64 MaxCapabilityChars = 32 * 1024;
    // A listing (LIST, UIDL) names each mail once: after a STAT of this
    // session it holds at most that many lines and a few more; each
    // ListingLinesPerTimeOut lines it may hold add one TimeOut to its time.
    // Other multi-line replies take the same time for their line bound.
    static constexpr int ListingLinesPerTimeOut = 2000;
    static constexpr int ListingSlack = 100;

    // Whether the last reply failed because its time ran out. The connection
    // is then closed: the rest of the reply could come as the next one.
    bool LastReplyTimedOut() const { return m_replyTimedOut; }

private:
    using Parser = void (TPop3Client::*)();
    // What a multi-line reply holds, for its bounds.
    enum class ReplyKind : std::uint8_t
    {
        Message,
        Header,
        Capabilities,
        Listing,
    };

    void EmitDisplay(const QString& text);
    bool Fail(const QString& text);
    void IssueCommand(const QString& line);
    void IssueCommand(const QString& line, const QString& trace);
    bool ReadReply();
    // The step USER and PASS share: command ("USER " or "PASS ") with value
    // trimmed, refused with invalidText if value would break the line, and
    // state next on a positive reply.
    bool SendLogin(const QString& command, const QString& value, const QString& invalidText, TPop3State next);
    bool RunTransaction(const QString& command, const QString& argument);
    // After the greeting: CAPA, and STLS when offered (or required).
    bool Negotiate(bool tlsAlready, bool stlsRequired);
    // CAPA on a fresh connection; false (the connection ended) unless the
    // list came whole or the server knows no CAPA.
    bool AskCapabilities();
    bool StartTls();
    // Abandon for a reason of security.
    bool StopForSecurity(SecurityStop stop, const QString& text);
    // Ends a connection the client gives up on, with text as the error
    // (traced unless tell is false, when it was traced already).
    bool Abandon(const QString& text, bool tell = true);
    bool ReadMultiLineReply(ReplyKind kind, Parser parser, const TNotifyEvent& beginEvent,
                            const TNotifyEvent& lineEvent, const TNotifyEvent& endEvent);
    // The bounds of one multi-line reply.
    struct ReplyBounds
    {
        qint64 maxChars = 0;
        int maxLines = 0;
        int totalTicks = 0;
    };
    ReplyBounds replyBounds(ReplyKind kind) const;
    // The ticks one line may take.
    int lineTicks() const;
    // A status line that did not come whole (cut by the time-out or the
    // close, or endless): no reply at all; the connection goes.
    bool BrokenReply();
    bool ReadDataLines(ReplyKind kind, Parser parser, const TNotifyEvent& lineEvent);
    void ParseListEntry();
    void ParseCapability();
    void ParseUidlLine();
    void Fire(const TNotifyEvent& event);
    void SessionClosed();

    bool m_timedOut = false;
    bool m_lineCut = false;
    bool m_pieceContinues = false; // the data piece at hand continues a cut line
    bool m_armedWait = false;
    bool m_replyTimedOut = false;
    bool m_endedByClient = false; // Fail() came after the last reply
    int m_statCount = -1;         // the count of this session's STAT; -1: none yet
    bool m_requireStls = false;
    SecurityStop m_securityStop = SecurityStop::None;
    TlsFailure m_tlsFailure = TlsFailure::None;
    QByteArray m_pinnedSha256;
    qint64 m_maxReplyChars = DefaultMaxReplyChars;
    int m_maxReplyLines = DefaultMaxReplyLines;
    QString m_host, m_userName, m_passWord, m_caFile, m_bearerToken;
    QPointer<TWait> m_wait;
    int m_timeOut = 15;
    QString m_errorMessage, m_lastResponse;
    QStringList m_capabilities;
    bool m_capaAnswered = false;
    TPop3State m_state = pop3Disconnected;
    int m_msgCount = 0, m_msgSize = 0, m_msgLines = 0, m_msgNum = 0, m_tag = 0;
    QString m_msgUidl;
    std::unique_ptr<TWSocket> m_socket;
};
