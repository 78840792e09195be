// DovecotWatch: one mailbox of a real Dovecot watched by the program's MailboxWatch, for the watch tests.
#pragma once

#include "dovecotfixture.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "watch/mailboxwatch.h"

#include <QString>
#include <QStringList>
#include <memory>

// A MailboxWatch of user's mailbox at the Dovecot (at address, a relay say,
// when one is given), with a wait of its own, and the trace texts its
// reports were handed; a refused login is found in them as the window's
// error table finds it.
struct DovecotWatch
{
    DovecotWatch(const DovecotFixture& dovecot, const QString& user, const QString& password,
                 const QString& address = {})
    {
        wait.setInterval(100);
        watch = std::make_unique<MailboxWatch>(wait);
        // Dovecot delays a refusal by 2 s: 10 s for a reply.
        watch->client().setTimeOut(100);
        watch->client().setCaFile(dovecot.caFile()); // for its STLS
        watch->setAccount({address.isEmpty() ? dovecot.hostAndPort() : address, user, password, {}, false});
        watch->setReports([this](const ServerTrace& trace) {
            traces << trace.text;
            TraceFindings found;
            found.authRefused = trace.text.contains(QLatin1String("Authentication failed"));
            return found;
        });
    }

    // The subjects of mails: all that follows "Subject:", its blank too, trimmed.
    static QStringList subjects(const QList<Mail>& mails)
    {
        QStringList texts;
        for (const Mail& mail : mails)
            texts << mail.subject.trimmed();
        return texts;
    }

    // One check and the pass's read of its new mails, inside one turn; the
    // subjects announced, or the check's failure.
    QStringList checkAndRead(qint64* newMails = nullptr)
    {
        const MailboxExchange::Turn turn = watch->exchange().begin(MailboxExchange::Purpose::Tick);
        if (!turn)
            return {QStringLiteral("refused")};
        const MailboxWatch::CheckResult checked = watch->check();
        if (newMails)
            *newMails = checked.newMails;
        if (!checked.queried)
            return {checked.failure};
        const MailboxWatch::FetchResult read = watch->fetchNewMails(100);
        watch->markAnnounced(read.mails);
        return subjects(read.mails);
    }

    TWait wait;
    std::unique_ptr<MailboxWatch> watch; // goes before its wait
    QStringList traces;
};
