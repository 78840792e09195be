// ServerErrorReports: the server error table, and what one trace text of the client makes of it.
#pragma once

#include <QList>
#include <QString>

struct ServerTrace;
struct TraceFindings;

// One thing a trace text of the client tells the user: a box (unless the
// check is a quiet one), what the attempt notes, and where the login
// window's focus goes.
struct ServerErrorReport
{
    enum class Kind
    {
        AuthRefused,      // the server refused the user or the password
        NoConnection,     // no connection to the server could be made
        BadAddress,       // the address cannot be turned into a network address
        ServerBusy,       // the mailbox is in use, or the server has a passing fault or wants a delay
        ClearTextRefused, // the server takes no login over an unencrypted connection
    };
    enum class Append
    {
        Nothing,
        Address, // the text of Addressc, without quotes
        UserId,  // the text of userid
    };
    enum class Action
    {
        None,
        EmptyPasswordFocusUser, // empty password, the focus to userid
        FocusPassword,          // the focus to password, its text kept
    };

    Kind kind = Kind::AuthRefused;
    QString text; // translated; for ClearTextRefused the address goes into it
    Append append = Append::Nothing;
    Action action = Action::None;

    // The box's text with the login window's fields as they are now.
    QString textFor(const QString& address, const QString& userId) const;
    // Notes the report's kind in what the trace set off.
    void noteIn(TraceFindings& found) const;
    bool operator==(const ServerErrorReport&) const = default;
};

// What the trace text sets off, in the table's order: the words of each row
// are looked for anywhere in the text, letter case significant, and a text
// that matches two rows gives two reports. Most texts give none. A text of a
// connection the client stopped for its security gives none: that is told
// in the program's own words when the connection has ended.
QList<ServerErrorReport> ServerErrorReports(const ServerTrace& trace);
