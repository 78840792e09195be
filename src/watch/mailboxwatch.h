// MailboxWatch: one mailbox's login, check and new mails, apart from any window.
#pragma once

#include "pop3/headercapture.h"
#include "pop3/headerdigest.h"
#include "watch/announcedmails.h"
#include "watch/announcedstore.h"
#include "watch/countmarks.h"
#include "watch/deleteoutcome.h"
#include "watch/loginoutcome.h"
#include "watch/mail.h"
#include "watch/mailboxexchange.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class ITokenSource;
class TPop3Client;
class TWait;

// The mailbox a watch checks: where, and as whom.
struct MailboxAccount
{
    QString address; // the POP server address as the user gave it
    QString user;
    QString password;        // unused when signing in with a provider
    QByteArray pinnedSha256; // the certificate the user chose to trust there; empty for none
    bool tlsRequired =
        false;           // reached with TLS before: a connection in the clear is refused before the login
    bool signIn = false; // logs in with a provider's access token instead of the password
};

// One trace text of the client, as the error reports get it.
struct ServerTrace
{
    QString text;
    // For a negative reply: the server's CAPA, which says whether its
    // response codes ("-ERR [IN-USE] ...") mean what they say.
    QStringList capabilities;
    bool encrypted = false;   // the connection is encrypted
    bool holdRefusal = false; // a refused login is only noted, not told: a new token is tried first
    // The client stopped the connection for its security: its texts are told
    // once it has ended, in words of the program's own.
    bool securityStop = false;
};

// What a trace text set off in the error reports; the login notes it in its outcome.
struct TraceFindings
{
    bool authRefused = false;
    bool noConnection = false;
    bool badAddress = false;
    bool serverBusy = false;
    bool clearTextRefused = false; // the server takes no login over an unencrypted connection
};

// One mailbox watched: its POP3 client and the client's wait, the guard that
// keeps one exchange at a time, and what the checks have learnt of it (the
// mail count, the mails announced by id or by number, the servers that give
// no ids). It logs in, checks, reads the headers of new mails and deletes a
// mail safely; it never shows anything. Whatever tells the user (boxes,
// tooltip, notices) reads its results, and the server's errors reach the
// window's error table through the reports callback. Nothing in it is
// global: a program that watches two mailboxes holds two watches.
class MailboxWatch : public QObject
{
    Q_OBJECT
public:
    // Mails whose LIST and TOP go out ahead of their replies, where the
    // server takes commands in a stream.
    static constexpr int PipelineWindow = 32;
    // The most mails one pass takes; a mailbox holding more is checked by
    // its count, so that no listing holds more ids than a pass could use.
    static constexpr int MaxMailsPerPass = 20000;
    // A new mail whose header the server failed to hand out this many passes
    // running is given up for the run: it is told once, as a mail that could
    // not be read, and then counts as announced.
    static constexpr int MaxReadTries = 3;

    // wait is the client's countdown; it must outlive the watch.
    explicit MailboxWatch(TWait& wait, QObject* parent = nullptr);
    ~MailboxWatch() override;

    // The account the next login and the checks use.
    void setAccount(const MailboxAccount& account);
    const MailboxAccount& account() const { return m_account; }
    // Keeps the ids of the announced mails in folder, one file per mailbox
    // (server and user), so that a restart announces only the mails that
    // arrived meanwhile. Takes effect now and at each change of mailbox.
    void keepAnnouncedIn(const QString& folder);
    // What went wrong with the kept ids since the last call, in words for
    // the user, each told once; empty when nothing did.
    QString takeStoreProblem() { return std::exchange(m_storeProblem, {}); }
    // What is known of the server's security now (a forgotten pin, say),
    // for the next connection; the rest of the account stays.
    void setServerSecurity(const QByteArray& pinnedSha256, bool tlsRequired);
    // Where the checks of an account that signs in get their tokens; none
    // means the account logs in with its password.
    void setTokenSource(ITokenSource* tokens) { m_tokens = tokens; }
    // Called with every trace text of the client; tells the user what the
    // error table recognises and says what that was.
    using Reports = std::function<TraceFindings(const ServerTrace& trace)>;
    void setReports(Reports reports) { m_reports = std::move(reports); }
    // Asked before a login goes out in the clear; false stops it with
    // nothing of the login sent. Unset: the login goes.
    void setClearTextConsent(std::function<bool()> consent) { m_clearTextConsent = std::move(consent); }
    // Whether the last session that logged in was encrypted, and whether its
    // certificate, vouched for by the system's authorities, replaced the pin
    // (which the watch then drops from its account).
    bool lastLoginEncrypted() const { return m_lastLoginEncrypted; }
    bool lastLoginSupersededPin() const { return m_lastLoginSupersededPin; }

    TPop3Client& client() const { return *m_client; }
    MailboxExchange& exchange() { return m_exchange; }

    // One login attempt: connect, log in and ask the status, then QUIT. With
    // the account signing in, token is the access token the login uses.
    LoginOutcome logIn(const QString& token = {});

    // What one check found.
    struct CheckResult
    {
        bool queried = false;  // the count (and the ids) came through
        QString failure;       // why not, in short words for the user
        QString serverWords;   // the server's own words, when it refused
        bool security = false; // stopped for the connection's security
        int count = 0;
        qint64 newMails = 0;            // not announced yet
        bool recovered = false;         // the check before this one had failed
        bool startedOver = false;       // fewer mails than announced: every waiting mail is new
        std::optional<QStringList> ids; // of mails 1.., when new mail is told by the ids
        bool idsListed = false;         // the whole listing was read: mails may have gone
    };
    // One session: connect, log in, STAT, the ids where the server gives
    // them, QUIT. A failed query leaves what was announced as it was. With
    // prefetch, the same session also reads the headers of up to that many
    // new mails, which the pass's fetchNewMails then takes without a session
    // of its own: for a pass that shows no box. Without it, a mailbox without
    // ids still has the headers of the mails waiting since before a restart
    // read, so that newMails leaves out those a run before announced.
    CheckResult check(int prefetch = 0);
    // A check that an error (an exception) ended before it could say why:
    // its session ends, so the next check starts on a fresh connection. The
    // error's own words are a developer's: the check is told as a connection
    // that broke off.
    void abandonCheck();

    // What one session of the pass read.
    struct FetchResult
    {
        QList<Mail> mails;    // new mails with their headers, in mailbox order
        bool complete = true; // none left to read at that session's count
        QString failure;      // why the session read less than it chose; empty when it read all
        QString serverWords;  // the server's own words, when it refused
    };
    // One session: the headers of up to limit mails not announced yet. A
    // mail given up (MaxReadTries) ends the session's mails as one marked
    // unreadable, with no failure.
    FetchResult fetchNewMails(int limit);
    // How many of the mails not announced yet no question has been about;
    // noteAsked says the user was asked about all of them now.
    qint64 newMailsNotAsked() const;
    void noteAsked();
    // Notes that the mail read has been announced. The file of kept ids is
    // written by saveAnnounced(), once a pass rather than once a mail (a
    // pass over 20,000 mails would write the whole file 20,000 times): a
    // crash in mid-pass may tell that pass's mails again after the restart,
    // never lose one. The watch saves what is left when it goes.
    void markAnnounced(const Mail& mail);
    // Notes the mails, then saves.
    void markAnnounced(const QList<Mail>& mails);
    // Writes the announced ids where they are kept, when they changed.
    void saveAnnounced();
    // Forgets the announced mails: the next check lists every waiting mail again.
    void forgetAnnounced();
    // The counts of a watch that has not checked yet.
    void startAfresh();
    // One session that only refreshes the client's count (MsgCount).
    void refreshCount();
    // Deletes the listed mail on the server, safely: the mailbox is held
    // from the first command to the re-check (no tick or command begins
    // meanwhile), the server's mail must still be the listed one (by its id,
    // else by its size and header digest), and only then DELE goes out.
    // told hears what became of it before the commit, with no session left
    // waiting unless the mail is marked; then recheck runs, whose QUIT makes
    // the server remove the mail (a session it left open is ended here).
    void deleteMail(const Mail& mail, const std::function<void(const DeleteOutcome&)>& told,
                    const std::function<void()>& recheck);

    // The mail count of the last good check.
    int MailCount() const { return m_mailCount; }
    // The number of the first mail not yet announced (by count).
    int NextToPop() const { return m_nextToPop; }
    // The count of the last status query of any kind.
    int serverCount() const;
    // Whether the last check recognised new mail by the server's ids.
    bool checkedByIds() const { return m_byIds; }
    // Whether the server at address answered UIDL with "-ERR" this run.
    bool serverLacksUidl(const QString& address) const { return m_serversWithoutUidl.contains(address); }
    // Whether the server at address gave its mails new ids at every session
    // this run, so that new mail there is told by the count.
    bool serverMovesIds(const QString& address) const { return m_serversMovingIds.contains(address); }
    // A sentence for the user about how the watch now treats the server,
    // once; empty when there is nothing new to tell. Taking it clears it.
    QString takeNotice() { return std::exchange(m_notice, QString()); }
    // Whether the last check's status query failed, and why.
    bool lastCheckFailed() const { return m_lastCheckFailed; }
    QString lastCheckFailure() const { return m_lastCheckFailure; }
    QString lastCheckServerWords() const { return m_lastCheckServerWords; }

signals:
    // After each write of the file of kept ids.
    void announcedSaved();

private:
    void onTrace(const QString& text);
    // Connects and asks the mailbox's status; whether both succeeded.
    bool connectAndStat();
    // After a login that went through: what it says of the server's security.
    void noteLogin();
    // connectAndStat with tokens: a token the server refuses is refreshed
    // and tried once more, before the refusal is told.
    bool connectAndStatWithToken();
    bool takeToken(ITokenSource& tokens, QString* failure);
    // With the account signing in, a new access token for the client's next
    // login; false, with *failure, when there is none.
    bool prepareLogin(QString* failure);
    // The delete's commit: the re-check in the session the delete left open.
    void commitDelete(const std::function<void()>& recheck);
    // Why the last connectAndStat failed, for the tooltip and the boxes.
    QString failureText(const FailureReason& reason) const;
    // How the ids a check read relate to the ones known before it.
    enum class IdsFound : std::uint8_t
    {
        Same,     // the count and the last mail's id as known: nothing changed
        Appended, // the known ones still stand, new mails came after them
        Listed,   // the whole listing (or none: new mail by the count)
    };
    // In the check's session: the ids of mails 1..count, or nothing when new
    // mail is to be recognised by the count. byNumber lets a mail's id be
    // asked at its number instead of the whole listing. False when the
    // session broke.
    bool readMailIds(int count, bool byNumber, std::optional<QStringList>& ids, IdsFound& found);
    // A mailbox of more mails than a pass takes, told by the count: whether
    // the last mail announced is still at its number, and if not, where it
    // went (m_nextToPop follows it). False when the session broke.
    bool followCountMarks(int count);
    // Whether new mail is told by the count in a mailbox too big for its
    // listing, at a server that gives ids.
    bool countsBigMailbox() const;
    // In the session that read them: the ids of the last mails read, so
    // that the next check can tell whether mails went below them.
    void learnCountMarks(const QList<Mail>& fetched);
    // A mailbox told by the count until now is listed: the mails up to the
    // latest mark were announced already.
    void adoptCountMarks(const QStringList& ids);
    // The ids of mails known+1..count by "UIDL n" each, when the mails known
    // still stand; false (ids untouched) when they do not or a reply did not
    // name a new mail, and the session must take the whole listing.
    bool readAppendedIds(int count, QStringList& ids);
    // In an open session: the header of each chosen mail (LIST and TOP,
    // pipelined where the server allows). False when the session broke.
    // On failure fetched holds the mails read whole before it, and
    // *failedAt (when given) the index in chosen of the one it broke at.
    bool readHeaders(const QList<Mail>& chosen, QList<Mail>& fetched, qsizetype* failedAt = nullptr);
    // Notes one more failed read of mail; true when it is now given up.
    bool readFailed(const Mail& mail);
    // The ids of the whole listing in this session; nothing when the server
    // refused UIDL or its listing cannot be trusted. False when the session broke.
    bool readIdListing(int count, std::optional<QStringList>& ids);
    // The mails of fetchNewMails, in the session: which ones, by number.
    bool chooseMailsToFetch(int limit, QList<Mail>& chosen, bool& complete);
    // Whether ids, read for the same count and size as the known ones, share
    // none of them: ids that do not stay with their mails.
    bool idsMoved(const QStringList& ids) const;
    // From now on this run, new mail at the server is told by the count.
    void countFromNowOn();
    // Without ids: drops the mails read whose header digest a run before this
    // one announced, unless the mailbox's headers cannot tell its mails apart.
    void skipAnnouncedByDigest(QList<Mail>& mails);
    // Without ids, in the check's session: how many of the mails it counts
    // as new a run before this one announced, by their headers.
    qint64 countAnnouncedBefore();

    // The kept ids of the account's mailbox: loaded when it becomes the watched one.
    void openStore();

    TPop3Client* m_client = nullptr;
    MailboxExchange m_exchange;
    MailboxAccount m_account;
    ITokenSource* m_tokens = nullptr;
    Reports m_reports;
    std::function<bool()> m_clearTextConsent;
    bool m_lastLoginEncrypted = false;
    bool m_lastLoginSupersededPin = false;

    HeaderCapture m_capture;
    HeaderDigest m_digest;
    AnnouncedMails m_announced;
    QString m_storeFolder;
    std::optional<AnnouncedStore> m_store;
    QStringList m_savedAnnounced; // as the file holds them
    QStringList m_savedGone;
    quint64 m_savedDigests = 0; // AnnouncedMails::DigestChanges() at the last save
    // Two mails of this mailbox had one header block: its mails are told by
    // the count alone, without the kept digests.
    bool m_digestsAmbiguous = false;
    // The header digests a run before this one announced. Within a run
    // the count rule holds as it always has: a mailbox that shrank lists
    // every mail left again.
    QSet<AnnouncedMails::Digest> m_digestsFromBefore;
    // Those mails are numbered at most this: the count of this run's first
    // check (-1 until it came).
    qint64 m_fromBeforeUpTo = -1;
    QString m_storeProblem;
    bool m_saveFailureTold = false;
    int m_mailCount = 0;
    int m_nextToPop = 0;
    QStringList m_knownIds;  // of mails 1.. at the last check that read them
    qint64 m_knownSize = -1; // the mailbox's size in octets at that check
    CountMarks m_countMarks; // of the last mails announced by the count, where the server gives ids
    QSet<QString> m_serversWithoutUidl;
    QSet<QString> m_serversMovingIds;
    QString m_notice;
    QList<Mail> m_pending;           // found new by their ids, not announced yet
    QHash<QString, int> m_readTries; // failed reads of new mails, by id or "#number"
    QSet<QString> m_givenUp;         // ids of mails given up this run
    QSet<QString> m_askedIds;        // ids of new mails the user was asked about
    qint64 m_askedUpTo = 0;          // by the count: the mails up to this number
    // Headers the last check read for the pass, in its session.
    std::optional<FetchResult> m_prefetched;
    bool m_byIds = false;
    bool m_lastCheckFailed = false;
    QString m_lastCheckFailure;
    QString m_lastCheckServerWords;

    // During a login attempt: where the error reports' findings are noted.
    LoginOutcome* m_loginReports = nullptr;
    bool m_holdTokenRefusal = false; // a refused token is tried again, not told
    bool m_tokenRefusedByServer = false;
    QString m_tokenFailure; // why the last check had no token; empty when it had one
};
