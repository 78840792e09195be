#include "app/servererrors.h"

#include "pop3/responsecode.h"
#include "watch/mailboxwatch.h"
#include "watch/securitytexts.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

namespace {
using Kind = ServerErrorReport::Kind;
using Append = ServerErrorReport::Append;
using Action = ServerErrorReport::Action;

// The five rows of the table. Their texts are the main window's.
struct Row
{
    QStringList words;   // any of them
    const char* message; // translated where it is reported
    Append append;
    Kind kind;
    Action action;
};

const QList<Row>& rows()
{
    static const QList<Row> table{
        {{QStringLiteral("No user specified")},
         QT_TRANSLATE_NOOP("TStart", "No user specified : "),
         Append::Nothing,
         Kind::AuthRefused,
         Action::EmptyPasswordFocusUser},
        {{QStringLiteral("unknown, or access denied")},
         QT_TRANSLATE_NOOP("TStart", "User unknown, or Access denied :"),
         Append::Nothing,
         Kind::AuthRefused,
         Action::EmptyPasswordFocusUser},
        {{QStringLiteral("Can't connect to host")},
         QT_TRANSLATE_NOOP("TStart", "Error connecting to the host : "),
         Append::Address,
         Kind::NoConnection,
         Action::None},
        {{QStringLiteral("Password failed for"), QStringLiteral("No password specified")},
         QT_TRANSLATE_NOOP("TStart", "Authorisation failed for user : "),
         Append::UserId,
         Kind::AuthRefused,
         Action::FocusPassword},
        {{QStringLiteral("Cannot convert host address")},
         QT_TRANSLATE_NOOP("TStart", "Cannot convert host address : "),
         Append::Address,
         Kind::BadAddress,
         Action::None},
    };
    return table;
}

// The row a refused login in the server's own words, with its [AUTH] code, is told as.
constexpr int WrongPasswordRow = 3;

ServerErrorReport reportOf(const Row& row)
{
    return {row.kind, QCoreApplication::translate("TStart", row.message), row.append, row.action};
}

bool containsAny(const QString& text, const QStringList& words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const QString& word) { return text.contains(word, Qt::CaseSensitive); });
}
} // namespace

void ServerErrorReport::noteIn(TraceFindings& found) const
{
    switch (kind) {
    case Kind::AuthRefused:
        found.authRefused = true;
        break;
    case Kind::NoConnection:
        found.noConnection = true;
        break;
    case Kind::BadAddress:
        found.badAddress = true;
        break;
    case Kind::ServerBusy:
        found.serverBusy = true;
        break;
    case Kind::ClearTextRefused:
        found.clearTextRefused = true;
        break;
    }
}

QString ServerErrorReport::textFor(const QString& address, const QString& userId) const
{
    if (kind == Kind::ClearTextRefused)
        return SecurityTexts::ClearTextRefusedMessage(address);
    switch (append) {
    case Append::Address:
        return text + address;
    case Append::UserId:
        return text + userId;
    case Append::Nothing:
        break;
    }
    return text;
}

QList<ServerErrorReport> ServerErrorReports(const ServerTrace& trace)
{
    if (trace.securityStop)
        return {};
    const QString& msg = trace.text;
    const QString reply = msg.startsWith(QLatin1String("< ")) ? msg.mid(2) : QString();
    if (!trace.encrypted && ResponseCode::refusesClearText(reply)) {
        // The password was not wrong: the server wants encryption first.
        return {{Kind::ClearTextRefused, QString(), Append::Nothing, Action::None}};
    }
    // With RESP-CODES (or AUTH-RESP-CODE for [AUTH]) the server says why it
    // refused, in a code before its words: a mailbox held by another program
    // or a passing fault of the server is no wrong password, and the
    // password stays where it is.
    const ResponseCode::Code code = ResponseCode::of(reply, trace.capabilities);
    if (code == ResponseCode::InUse || code == ResponseCode::SysTemp || code == ResponseCode::LoginDelay) {
        const char* text =
            code == ResponseCode::InUse
                ? QT_TRANSLATE_NOOP("TStart",
                                    "Another program is using the mailbox just now; try again in a moment.")
            : code == ResponseCode::LoginDelay
                ? QT_TRANSLATE_NOOP("TStart",
                                    "The mail server asks to wait a while between logins; try again "
                                    "later.")
                : QT_TRANSLATE_NOOP("TStart",
                                    "The mail server has a passing problem; try again in a moment.");
        return {
            {Kind::ServerBusy, QCoreApplication::translate("TStart", text), Append::Nothing, Action::None}};
    }
    QList<ServerErrorReport> reports;
    for (const Row& row : rows())
        if (containsAny(msg, row.words))
            reports.append(reportOf(row));
    // A refused login in words of the server's own, with its code: told as
    // a wrong password is.
    if (reports.isEmpty() && code == ResponseCode::Auth)
        reports.append(reportOf(rows().at(WrongPasswordRow)));
    return reports;
}
