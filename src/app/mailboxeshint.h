// MailboxesHint: the tooltip of several mailboxes: the total, and a line for each where the tray has room.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

// The tooltip while several mailboxes are watched. It starts with the total
// of mails waiting in all of them, in the words the tooltip has for one
// mailbox ("There are [ N ] mails waiting for you"). Where the tray shows a
// longer tooltip, a line per mailbox follows with its count or its failure
// (as many as there is room for), and how many of its mails came without a
// box, or that its check waits for the network; in the short one, the
// failing mailboxes, whether a check waits for the network and, where they
// fit, those mails are told after the total. A failing mailbox keeps the count of its last good
// check, so it hides no count, its own or another's.
class MailboxesHint
{
    Q_DECLARE_TR_FUNCTIONS(MailboxesHint)

public:
    // A line's longest text: a long failure is cut there.
    static constexpr int MaxLine = 120;
    // Room kept for the line that counts the mailboxes left out.
    static constexpr int MaxMoreLine = 24;

    struct Mailbox
    {
        QString name;
        int count = 0;         // of its last good check
        bool checked = false;  // it has answered at least once
        QString failure;       // its last check's failure; empty when it went well
        int withoutBox = 0;    // new mails its last pass listed without a box
        bool heldBack = false; // its periodic check waits for the network
    };
    static QString build(const QList<Mailbox>& mailboxes, int maxLength);
    // The tooltip's words for count mails: "There are [ N ] mails waiting
    // for you", "There is [ 1 ] mail ...", "No mails waiting".
    static QString countText(qint64 count);
};
