#include "watch/mailboxwatch.h"

#include "pop3/bearerlogin.h"
#include "pop3/headertext.h"
#include "pop3/pop3client.h"
#include "watch/failurereason.h"
#include "watch/samemail.h"
#include "watch/tokensource.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <climits>
#include <utility>

namespace {
// The number after n, held at INT_MAX: a count the parser saturated never
// wraps round to announce everything again.
int numberAfter(int n)
{
    return n < INT_MAX ? n + 1 : INT_MAX;
}

// The server answered the command with "-ERR" and the session stands.
bool refusedByServer(const TPop3Client& pop)
{
    return pop.ProtocolState() == pop3Transaction && pop.LastResponse().startsWith(QLatin1Char('-'));
}
} // namespace

MailboxWatch::MailboxWatch(TWait& wait, QObject* parent) : QObject(parent), m_client(new TPop3Client(this))
{
    m_client->setObjectName(QStringLiteral("pop"));
    m_client->setWait(&wait);
    m_client->setTimeOut(15);
    m_client->setMsgLines(0);
    m_client->setMsgNum(0);
    m_client->OnDisplay = [this](QObject*, const QString& text) { onTrace(text); };
    m_client->OnClearTextLogin = [this](TPop3Client&) { return !m_clearTextConsent || m_clearTextConsent(); };
    m_client->OnMessageLine = [this](QObject*) {
        m_capture.Take(m_client->LastResponse());
        m_digest.Take(m_client->LastResponse());
    };
}

MailboxWatch::~MailboxWatch()
{
    // Exit in mid-pass: the mails told so far are kept.
    saveAnnounced();
}

void MailboxWatch::setAccount(const MailboxAccount& account)
{
    m_account = account;
    m_client->setHost(account.address);
    m_client->setUserName(account.user);
    m_client->setPassWord(account.password);
    m_client->setPinnedSha256(account.pinnedSha256);
    m_client->setRequireStls(account.tlsRequired);
    openStore();
}

void MailboxWatch::keepAnnouncedIn(const QString& folder)
{
    m_storeFolder = folder;
    m_store.reset();
    openStore();
}

void MailboxWatch::openStore()
{
    if (m_storeFolder.isEmpty() || m_account.address.isEmpty())
        return;
    const QString key = AnnouncedStore::mailboxKey(m_account.address, m_account.user);
    if (m_store && m_store->key() == key)
        return;
    // Another mailbox: what was announced of the one before says nothing of
    // it (and its own file is not touched while that is cleared).
    m_store.reset();
    forgetAnnounced();
    m_store.emplace(m_storeFolder, m_account.address, m_account.user);
    const AnnouncedStore::Loaded loaded = m_store->load();
    m_announced.Restore(loaded.announced, loaded.gone, loaded.digests);
    m_savedAnnounced = m_announced.Announced();
    m_savedGone = m_announced.Gone();
    m_savedDigests = m_announced.DigestChanges();
    m_digestsFromBefore.clear();
    m_fromBeforeUpTo = -1;
    for (const QString& hex : loaded.digests)
        if (const std::optional<AnnouncedMails::Digest> digest = AnnouncedMails::DigestOfHex(hex))
            m_digestsFromBefore.insert(*digest);
    if (!loaded.problem.isEmpty())
        m_storeProblem = loaded.problem;
}

void MailboxWatch::saveAnnounced()
{
    if (!m_store)
        return;
    QStringList announced = m_announced.Announced();
    if (announced == m_savedAnnounced && m_announced.Gone() == m_savedGone &&
        m_announced.DigestChanges() == m_savedDigests)
        return;
    QString reason;
    if (m_store->save(announced, m_announced.Gone(), &reason, m_announced.Digests())) {
        m_savedAnnounced = std::move(announced);
        m_savedGone = m_announced.Gone();
        m_savedDigests = m_announced.DigestChanges();
        m_saveFailureTold = false;
        emit announcedSaved();
    } else if (!std::exchange(m_saveFailureTold, true)) {
        // Told once until a save succeeds again; the ids stay in memory.
        m_storeProblem = tr("The list of mails already announced could not be saved (%1): after a restart "
                            "mails waiting now are announced again.")
                             .arg(reason);
    }
}

void MailboxWatch::setServerSecurity(const QByteArray& pinnedSha256, bool tlsRequired)
{
    m_account.pinnedSha256 = pinnedSha256;
    m_account.tlsRequired = tlsRequired;
    m_client->setPinnedSha256(pinnedSha256);
    m_client->setRequireStls(tlsRequired);
}

void MailboxWatch::noteLogin()
{
    m_lastLoginEncrypted = m_client->Encrypted();
    m_lastLoginSupersededPin = m_client->PinSuperseded();
    if (m_lastLoginSupersededPin) {
        m_account.pinnedSha256.clear();
        m_client->setPinnedSha256({});
    }
    // Once reached with TLS, always: a server that stops offering STLS is
    // refused before the login, as a stripping attacker would want otherwise.
    if (m_lastLoginEncrypted) {
        m_account.tlsRequired = true;
        m_client->setRequireStls(true);
    }
}

void MailboxWatch::onTrace(const QString& text)
{
    if (!m_reports)
        return;
    ServerTrace trace;
    trace.text = text;
    trace.holdRefusal = m_holdTokenRefusal;
    trace.securityStop = m_client->LastSecurityStop() != SecurityStop::None;
    if (text.startsWith(QLatin1String("< -"))) {
        trace.capabilities = m_client->Capabilities();
        trace.encrypted = m_client->Encrypted();
    }
    const TraceFindings found = m_reports(trace);
    if (m_holdTokenRefusal && found.authRefused)
        m_tokenRefusedByServer = true; // a new token is tried before anything is told
    if (m_loginReports) {
        m_loginReports->authRefused |= found.authRefused;
        m_loginReports->noConnection |= found.noConnection;
        m_loginReports->badAddress |= found.badAddress;
        m_loginReports->serverBusy |= found.serverBusy;
        m_loginReports->clearTextRefused |= found.clearTextRefused;
    }
}

LoginOutcome MailboxWatch::logIn(const QString& token)
{
    LoginOutcome outcome;
    // Until QUIT's reply, the error reports' findings are noted here.
    m_loginReports = &outcome;
    const auto unbind = qScopeGuard([this] { m_loginReports = nullptr; });
    m_client->setBearerToken(m_account.signIn ? token : QString());

    const bool connected = m_client->Connect();
    if (outcome.connectionFailed() || m_client->LastSecurityStop() != SecurityStop::None) {
        outcome.stoppedAtConnect = true;
        return outcome;
    }
    // No connection, no status query: its login would only connect again
    // and tell that attempt's failure instead of this one's.
    outcome.statSucceeded = connected && m_client->Stat();
    outcome.securityStop = m_client->LastSecurityStop() != SecurityStop::None;
    if (outcome.statSucceeded)
        noteLogin();
    outcome.reason = FailureReason::of(*m_client); // before QUIT's reply replaces it
    outcome.stateAtFailure = m_client->ProtocolState();
    outcome.encrypted = m_client->Encrypted();
    m_client->Quit();
    return outcome;
}

bool MailboxWatch::connectAndStat()
{
    bool succeeded = false;
    if (m_account.signIn && m_tokens) {
        succeeded = connectAndStatWithToken();
    } else {
        m_tokenFailure.clear();
        // No connection, no status query: its login would only try again and
        // tell the same failure a second time.
        succeeded = m_client->Connect() && m_client->Stat();
    }
    if (succeeded)
        noteLogin();
    return succeeded;
}

bool MailboxWatch::takeToken(ITokenSource& tokens, QString* failure)
{
    const QString token = tokens.accessToken(failure);
    if (token.isEmpty())
        return false;
    m_client->setBearerToken(token);
    return true;
}

bool MailboxWatch::prepareLogin(QString* failure)
{
    if (!m_account.signIn || !m_tokens)
        return true;
    return takeToken(*m_tokens, failure);
}

bool MailboxWatch::connectAndStatWithToken()
{
    // Held for the whole login: a change of the account in one of its waits
    // (the mailbox back to its password, say) counts from the next check.
    ITokenSource& tokens = *m_tokens;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A check never asks the user: only the login does, when asked.
        if (!takeToken(tokens, &m_tokenFailure)) {
            // Said in words that fit the tooltip and the Check Now box whole.
            if (tokens.signInEnded())
                m_tokenFailure = tr("the sign-in has ended: please sign in again");
            return false;
        }
        m_tokenFailure.clear();
        m_tokenRefusedByServer = false;
        m_holdTokenRefusal = attempt == 0;
        const bool succeeded = m_client->Connect() && m_client->Stat();
        m_holdTokenRefusal = false;
        if (succeeded) {
            tokens.tokenAccepted();
            return true;
        }
        // Refused at AUTH in words the reports do not know, too.
        const bool refused = m_tokenRefusedByServer ||
                             (m_client->ProtocolState() == pop3WaitingUser &&
                              m_client->LastResponse().startsWith(QLatin1String("-ERR")) &&
                              BearerLogin::choose(m_client->Capabilities()) != BearerLogin::Mechanism::None);
        if (!refused || attempt > 0)
            return false;
        m_client->Quit();
        tokens.tokenRefused();
    }
    return false;
}

QString MailboxWatch::failureText(const FailureReason& reason) const
{
    return m_tokenFailure.isEmpty() ? reason.text() : m_tokenFailure;
}

bool MailboxWatch::readMailIds(int count, bool byNumber, std::optional<QStringList>& ids, IdsFound& found)
{
    ids.reset();
    found = IdsFound::Listed;
    if (m_serversWithoutUidl.contains(m_client->Host()) || m_serversMovingIds.contains(m_client->Host()))
        return true;
    // More mails than a pass takes: their listing would hold ids no pass
    // uses; the count tells new mail there, and the ids of the last mails
    // announced say whether mails went below them. In the session of a
    // delete the numbers keep its gap: the delete has moved the marks.
    if (count > MaxMailsPerPass)
        return !byNumber || followCountMarks(count);
    if (count <= 0) {
        ids = QStringList();
        return true;
    }
    // New mail comes at the end of the numbering: with the count unchanged
    // and the last mail's id the one known for it, nothing has changed, and
    // one short line says so instead of the whole listing.
    if (!byNumber)
        return readIdListing(count, ids);
    if (m_knownIds.size() == count) {
        if (m_client->Uidl(count) && m_client->MsgUidl() == m_knownIds.last()) {
            ids = m_knownIds;
            found = IdsFound::Same;
            return true;
        }
        if (refusedByServer(*m_client)) {
            m_serversWithoutUidl.insert(m_client->Host());
            return true;
        }
        if (m_client->ProtocolState() != pop3Transaction)
            return false;
    } else if (!m_knownIds.isEmpty() && count > m_knownIds.size() &&
               count - m_knownIds.size() <= PipelineWindow) {
        // A few more mails, and the last one known still at its number: only
        // the new numbers are asked.
        QStringList appended = m_knownIds;
        if (readAppendedIds(count, appended)) {
            ids = std::move(appended);
            found = IdsFound::Appended;
            return true;
        }
        if (refusedByServer(*m_client)) {
            m_serversWithoutUidl.insert(m_client->Host());
            return true;
        }
        if (m_client->ProtocolState() != pop3Transaction)
            return false;
    }
    return readIdListing(count, ids);
}

bool MailboxWatch::followCountMarks(int count)
{
    if (!m_countMarks.marks(m_nextToPop - 1)) {
        m_countMarks.clear();
        return true;
    }
    const CountMarks::Mark latest = m_countMarks.latest();
    if (latest.number <= count) {
        if (m_client->Uidl(latest.number) && m_client->MsgUidl() == latest.uidl)
            return true; // no mail went below it
        if (refusedByServer(*m_client)) {
            m_serversWithoutUidl.insert(m_client->Host());
            m_countMarks.clear();
            return true;
        }
        if (m_client->ProtocolState() != pop3Transaction)
            return false;
    }
    // Mails went below: the listing says where the marks are now. None of
    // its ids is kept, so a listing of 100,000 costs no memory.
    const QList<CountMarks::Mark>& marks = m_countMarks.all();
    QHash<QString, qsizetype> markOf;
    for (qsizetype i = 0; i < marks.size(); ++i)
        markOf.insert(marks[i].uidl, i);
    QList<int> found(marks.size(), 0);
    m_client->OnUidlLine = [this, &markOf, &found](QObject*) {
        const auto mark = markOf.constFind(m_client->MsgUidl());
        // An id listed twice tells no mail.
        if (mark != markOf.constEnd())
            found[*mark] = found[*mark] == 0 ? m_client->MsgNum() : -1;
    };
    const auto unbind = qScopeGuard([this] { m_client->OnUidlLine = nullptr; });
    if (!m_client->Uidl()) {
        if (!refusedByServer(*m_client))
            return false;
        m_serversWithoutUidl.insert(m_client->Host());
        m_countMarks.clear();
        return true;
    }
    // None left: the count alone decides, as at a server without ids. The
    // latest left stands where the last mail announced did although that
    // number told another id: the listing contradicts itself, the count decides.
    const int last = m_countMarks.relocate(found, count);
    if (last >= latest.number) {
        m_countMarks.clear();
    } else if (last > 0) {
        const int moved = m_nextToPop - numberAfter(last);
        m_nextToPop = numberAfter(last);
        m_askedUpTo = qMax<qint64>(0, m_askedUpTo - moved);
    }
    return true;
}

bool MailboxWatch::countsBigMailbox() const
{
    return !m_byIds && m_mailCount > MaxMailsPerPass && !m_serversWithoutUidl.contains(m_client->Host()) &&
           !m_serversMovingIds.contains(m_client->Host());
}

void MailboxWatch::learnCountMarks(const QList<Mail>& fetched)
{
    for (const int number : m_countMarks.unknownUpTo(fetched.last().number)) {
        if (!m_client->Uidl(number)) {
            if (refusedByServer(*m_client)) {
                m_serversWithoutUidl.insert(m_client->Host());
                m_countMarks.clear();
            }
            return;
        }
        m_countMarks.noteRead(number, m_client->MsgUidl(), number < m_nextToPop);
    }
}

void MailboxWatch::adoptCountMarks(const QStringList& ids)
{
    if (m_countMarks.isEmpty())
        return;
    QSet<QString> marked;
    for (const CountMarks::Mark& mark : m_countMarks.all())
        marked.insert(mark.uidl);
    m_countMarks.clear();
    qsizetype last = ids.size() - 1;
    while (last >= 0 && !marked.contains(ids[last]))
        --last;
    for (qsizetype i = 0; i <= last; ++i)
        m_announced.Add(ids[i]);
}

bool MailboxWatch::readAppendedIds(int count, QStringList& ids)
{
    const int known = int(m_knownIds.size());
    // Deleted mails below would have moved the last known one down.
    if (!m_client->Uidl(known) || m_client->MsgUidl() != m_knownIds.last())
        return false;
    QStringList added;
    for (int number = known + 1; number <= count; ++number) {
        if (!m_client->Uidl(number))
            return false;
        const QString id = m_client->MsgUidl();
        // An id the mailbox already holds cannot tell two mails apart: the
        // whole listing decides.
        if (added.contains(id) || m_announced.Contains(id) ||
            std::any_of(m_pending.cbegin(), m_pending.cend(),
                        [&id](const Mail& mail) { return mail.uidl == id; }))
            return false;
        added.append(id);
    }
    ids.append(added);
    return true;
}

bool MailboxWatch::readIdListing(int count, std::optional<QStringList>& ids)
{
    ids.reset();
    QList<QPair<int, QString>> entries;
    // A count above what a pass takes is never listed by a check; a lying
    // one gets no room here.
    entries.reserve(qBound(0, count, MaxMailsPerPass));
    m_client->OnUidlLine = [this, &entries](QObject*) {
        entries.append({m_client->MsgNum(), m_client->MsgUidl()});
    };
    const auto unbind = qScopeGuard([this] { m_client->OnUidlLine = nullptr; });
    if (!m_client->Uidl()) {
        if (!refusedByServer(*m_client))
            return false;
        // A server without UIDL: new mail is told by the count, from now on.
        m_serversWithoutUidl.insert(m_client->Host());
        return true;
    }
    // A listing that names a mail twice or shares an id between two mails
    // cannot tell mails apart: this check counts instead.
    ids = AnnouncedMails::IdsOf(entries, count);
    return true;
}

MailboxWatch::CheckResult MailboxWatch::check(int prefetch)
{
    CheckResult result;
    m_prefetched.reset();
    // The summary's delete leaves its session open for this check: there the
    // numbers keep the gap of the mail marked deleted until QUIT, so neither
    // an id at a number nor a header by number can be taken on trust.
    const bool afterDelete = m_client->ProtocolState() != pop3Disconnected;
    const bool statSucceeded = connectAndStat();
    const int count = m_client->MsgCount();
    const qint64 size = m_client->MsgSize();
    std::optional<QStringList> ids;
    IdsFound found = IdsFound::Listed;
    const bool queried = statSucceeded && readMailIds(count, !afterDelete, ids, found);
    // The same mails under new ids are no new mails: this server is counted.
    if (queried && ids && found == IdsFound::Listed && idsMoved(*ids)) {
        countFromNowOn();
        ids.reset();
    }

    if (!queried) {
        const FailureReason reason = FailureReason::of(*m_client); // before QUIT's reply replaces it
        m_client->Quit();
        // A failed query says nothing about the mailbox: what was announced stays.
        result.failure = failureText(reason);
        result.serverWords = m_tokenFailure.isEmpty() ? reason.serverWords() : QString();
        result.security = reason.source() == FailureReason::Source::Security;
        m_lastCheckFailed = true;
        m_lastCheckFailure = result.failure;
        m_lastCheckServerWords = result.serverWords;
        return result;
    }
    result.queried = true;
    if (m_fromBeforeUpTo < 0)
        m_fromBeforeUpTo = count;
    result.recovered = std::exchange(m_lastCheckFailed, false);
    m_lastCheckFailure.clear();
    m_lastCheckServerWords.clear();
    m_mailCount = count;
    result.count = count;

    m_byIds = ids.has_value();
    if (m_byIds) {
        if (found == IdsFound::Appended) {
            // Every mail known still stands: the new ones join those waiting.
            for (qsizetype i = m_knownIds.size(); i < ids->size(); ++i) {
                if (!m_announced.Contains(ids->at(i)) && !m_givenUp.contains(ids->at(i)))
                    m_pending.append(Mail::at(int(i + 1), ids->at(i)));
            }
        } else if (found == IdsFound::Listed) {
            // By the ids: mails that went leave the set; a mail not announced
            // yet is new wherever it stands, unless it was given up.
            adoptCountMarks(*ids);
            m_pending = m_announced.Follow(*ids);
            m_pending.removeIf([this](const Mail& mail) { return m_givenUp.contains(mail.uidl); });
            saveAnnounced();
        }
        // Unchanged: what was announced and what waits stay as they are,
        // nothing is walked.
        m_knownIds = *ids;
        m_knownSize = size;
        // Kept as the count would have it, for a session that must count.
        m_nextToPop = m_pending.isEmpty() ? numberAfter(m_mailCount) : m_pending.first().number;
        result.newMails = m_pending.size();
        result.ids = std::move(ids);
        result.idsListed = found == IdsFound::Listed;
    } else {
        m_pending.clear();
        m_knownIds.clear();
        if (qint64(m_mailCount) + 1 < qint64(m_nextToPop)) {
            // Fewer mails than were announced: every mail now waiting is new.
            m_nextToPop = 1;
            m_askedUpTo = 0;
            result.startedOver = true;
        }
        if (m_mailCount > 0)
            result.newMails = qint64(m_mailCount) - qMax(m_nextToPop, 1) + 1;
    }

    if (prefetch > 0 && result.newMails > 0 && !afterDelete) {
        // The pass's first session would log in again for what this one can
        // read at once: the numbers were read in this very session.
        FetchResult read;
        QList<Mail> chosen;
        if (m_byIds) {
            chosen = m_pending.mid(0, prefetch);
        } else {
            const qint64 first = qMax(m_nextToPop, 1);
            const qint64 last = qMin<qint64>(m_mailCount, first + prefetch - 1);
            for (qint64 number = first; number <= last; ++number)
                chosen.append(Mail::at(int(number)));
        }
        read.complete = chosen.size() == result.newMails;
        // A session that broke here leaves the headers to the pass.
        if (readHeaders(chosen, read.mails)) {
            // Mails of a server without ids that a run before announced
            // are no news: they are not counted or told again.
            const qsizetype before = read.mails.size();
            skipAnnouncedByDigest(read.mails);
            if (read.complete)
                result.newMails -= before - read.mails.size();
            m_prefetched = std::move(read);
        }
    } else if (result.newMails > 0 && !afterDelete) {
        result.newMails -= countAnnouncedBefore();
    }
    // Run as the summary's re-check, this QUIT ends the session its delete
    // left open, and with it the server deletes the mail marked there.
    m_client->Quit();
    return result;
}

void MailboxWatch::abandonCheck()
{
    m_prefetched.reset();
    m_client->Quit();
    m_lastCheckFailed = true;
    m_lastCheckFailure = FailureReason::brokenOff().text();
    m_lastCheckServerWords.clear();
}

qint64 MailboxWatch::countAnnouncedBefore()
{
    if (m_byIds || m_digestsAmbiguous || m_digestsFromBefore.isEmpty())
        return 0;
    // Only the mails waiting at the first check of this run can be ones a
    // run before announced: a mail that comes later is numbered after them.
    const qint64 first = qMax(m_nextToPop, 1);
    const qint64 last =
        std::min<qint64>({qint64(m_mailCount), m_fromBeforeUpTo, first + MaxMailsPerPass - 1});
    if (last < first)
        return 0;
    QList<Mail> chosen;
    chosen.reserve(last - first + 1);
    for (qint64 number = first; number <= last; ++number)
        chosen.append(Mail::at(int(number)));
    QList<Mail> read;
    // A session that broke here leaves the count as it is; the pass still
    // passes over the mails announced before.
    if (!readHeaders(chosen, read))
        return 0;
    const qsizetype before = read.size();
    skipAnnouncedByDigest(read);
    return before - read.size();
}

bool MailboxWatch::chooseMailsToFetch(int limit, QList<Mail>& chosen, bool& complete)
{
    chosen.clear();
    complete = true;
    if (!m_byIds) {
        if (m_mailCount < m_nextToPop)
            return true; // removed meanwhile: nothing to read
        const qint64 first = qMax(m_nextToPop, 1);
        const qint64 last = qMin<qint64>(m_mailCount, first + limit - 1);
        for (qint64 number = first; number <= last; ++number)
            chosen.append(Mail::at(int(number)));
        complete = last >= m_mailCount;
        return true;
    }
    if (m_pending.isEmpty())
        return true;
    // The mailbox may have changed since the check: a mail is read only
    // while its number still holds its id. One mail asks for its own id; a
    // mail that moved, or several mails, take the whole listing.
    if (limit == 1 || m_pending.size() == 1) {
        const Mail next = m_pending.first();
        if (m_client->Uidl(next.number) && m_client->MsgUidl() == next.uidl) {
            chosen.append(next);
            complete = m_pending.size() == 1;
            return true;
        }
        if (m_client->ProtocolState() != pop3Transaction)
            return false;
    }
    std::optional<QStringList> ids;
    if (!readIdListing(m_mailCount, ids) || !ids)
        return false;
    if (idsMoved(*ids)) {
        // Between the check and this session every mail took a new id: the
        // count tells which are new, in this pass already.
        countFromNowOn();
        return chooseMailsToFetch(limit, chosen, complete);
    }
    QHash<QString, int> numberOf;
    for (int i = 0; i < ids->size(); ++i)
        numberOf.insert(ids->at(i), i + 1);
    QList<Mail> still;
    for (const Mail& mail : std::as_const(m_pending)) {
        const auto found = numberOf.constFind(mail.uidl);
        if (found != numberOf.constEnd())
            still.append(Mail::at(*found, mail.uidl));
    }
    m_pending = still;
    chosen = m_pending.mid(0, limit);
    complete = chosen.size() == m_pending.size();
    return true;
}

bool MailboxWatch::readHeaders(const QList<Mail>& chosen, QList<Mail>& fetched, qsizetype* failedAt)
{
    // Several mails go out in one stream of commands where the server says
    // it takes them (RFC 2449 PIPELINING), so the pass waits for the server
    // once and not twice per mail. The connection asked CAPA when it began.
    int window = 1;
    if (chosen.size() > 1 && m_client->HasCapability(QStringLiteral("PIPELINING")))
        window = PipelineWindow;
    QList<int> numbers;
    numbers.reserve(chosen.size());
    for (const Mail& mail : std::as_const(chosen))
        numbers.append(mail.number);
    fetched.clear();
    fetched.reserve(chosen.size());
    m_capture.Reset();
    m_digest.Reset();
    const bool read = m_client->ListAndTop(numbers, window, [&](int number) {
        fetched.append({number, chosen[fetched.size()].uidl, m_client->MsgSize(), m_digest.Result(),
                        DecodeHeaderText(m_capture.FromPart()), DecodeHeaderText(m_capture.SubjectPart()),
                        m_capture.HeaderText()});
        m_capture.Reset();
        m_digest.Reset();
    });
    if (read) {
        // Read at last: a mail that failed before starts afresh.
        for (const Mail& mail : std::as_const(fetched))
            m_readTries.remove(mail.uidl.isEmpty() ? QStringLiteral("#%1").arg(mail.number) : mail.uidl);
        if (!fetched.isEmpty() && countsBigMailbox())
            learnCountMarks(fetched);
    } else if (failedAt) {
        *failedAt = fetched.size();
    } else {
        fetched.clear();
    }
    return read;
}

bool MailboxWatch::readFailed(const Mail& mail)
{
    const QString key = mail.uidl.isEmpty() ? QStringLiteral("#%1").arg(mail.number) : mail.uidl;
    if (++m_readTries[key] < MaxReadTries)
        return false;
    m_readTries.remove(key);
    return true;
}

qint64 MailboxWatch::newMailsNotAsked() const
{
    if (m_byIds)
        return std::count_if(m_pending.cbegin(), m_pending.cend(),
                             [this](const Mail& mail) { return !m_askedIds.contains(mail.uidl); });
    const qint64 first = qMax<qint64>(qMax(m_nextToPop, 1), m_askedUpTo + 1);
    return qMax<qint64>(qint64(m_mailCount) - first + 1, 0);
}

void MailboxWatch::noteAsked()
{
    m_askedIds.clear();
    for (const Mail& mail : std::as_const(m_pending))
        m_askedIds.insert(mail.uidl);
    m_askedUpTo = m_byIds ? 0 : m_mailCount;
}

bool MailboxWatch::idsMoved(const QStringList& ids) const
{
    if (ids.isEmpty() || ids.size() != m_knownIds.size() || m_client->MsgSize() != m_knownSize)
        return false;
    const QSet<QString> known(m_knownIds.cbegin(), m_knownIds.cend());
    return std::none_of(ids.cbegin(), ids.cend(), [&known](const QString& id) { return known.contains(id); });
}

void MailboxWatch::countFromNowOn()
{
    const QString host = m_client->Host();
    m_serversMovingIds.insert(host);
    // Counting goes on from the first mail the ids had not announced yet.
    m_byIds = false;
    m_pending.clear();
    m_knownIds.clear();
    m_knownSize = -1;
    m_countMarks.clear();
    m_notice = tr("The server %1 gives its mails new ids at every check, so Postlark tells new mail there "
                  "by the count of mails from now on.")
                   .arg(host);
}

MailboxWatch::FetchResult MailboxWatch::fetchNewMails(int limit)
{
    FetchResult result;
    if (m_prefetched) {
        // Read in the check's session already.
        result.mails = m_prefetched->mails.mid(0, limit);
        m_prefetched->mails.remove(0, result.mails.size());
        result.complete = m_prefetched->complete && m_prefetched->mails.isEmpty();
        if (m_prefetched->mails.isEmpty())
            m_prefetched.reset();
        if (!result.mails.isEmpty())
            return result;
        result.complete = true;
    }
    if (!connectAndStat()) {
        // The mailbox cannot be read now; the mails not yet announced wait
        // for the next check.
        const FailureReason reason = FailureReason::of(*m_client);
        m_client->Quit();
        result.failure = failureText(reason);
        result.serverWords = m_tokenFailure.isEmpty() ? reason.serverWords() : QString();
        return result;
    }
    // Mails that arrive during a pass are announced in the same pass.
    m_mailCount = m_client->MsgCount();
    QList<Mail> chosen;
    if (!chooseMailsToFetch(limit, chosen, result.complete)) {
        const FailureReason reason = FailureReason::of(*m_client);
        m_client->Quit();
        result.failure = m_client->ProtocolState() == pop3Transaction
                             ? tr("the server's mail ids made no sense")
                             : reason.text();
        return result;
    }
    while (true) {
        qsizetype failedAt = 0;
        if (!readHeaders(chosen, result.mails, &failedAt)) {
            const FailureReason reason = FailureReason::of(*m_client);
            m_client->Quit();
            result.complete = false;
            if (failedAt < chosen.size() && readFailed(chosen[failedAt])) {
                // The server never hands this one out: the mails read before
                // it, then it, told once as a mail that could not be read.
                skipAnnouncedByDigest(result.mails);
                Mail unreadable = chosen[failedAt];
                unreadable.unreadable = true;
                unreadable.subject = tr("(this mail could not be read)");
                unreadable.headerText = unreadable.subject + QLatin1String("\r\n");
                result.mails.append(unreadable);
                return result;
            }
            // Not announced, no empty box: the next check tries it again.
            result.mails.clear();
            result.failure = reason.text();
            result.serverWords = reason.serverWords();
            return result;
        }
        // Mails announced before (by their headers) are passed over; when
        // nothing else was read, the next ones are, in this session.
        skipAnnouncedByDigest(result.mails);
        if (!result.mails.isEmpty() || result.complete || m_byIds)
            break;
        if (!chooseMailsToFetch(limit, chosen, result.complete) || chosen.isEmpty())
            break;
    }
    m_client->Quit();
    return result;
}

void MailboxWatch::skipAnnouncedByDigest(QList<Mail>& mails)
{
    if (m_byIds || m_digestsAmbiguous || m_digestsFromBefore.isEmpty() || mails.isEmpty())
        return;
    // Two mails with one header block: the headers cannot tell this
    // mailbox's mails apart, and it keeps the count rule.
    QSet<QByteArray> seen;
    for (const Mail& mail : std::as_const(mails)) {
        if (mail.headerDigest.isEmpty() || seen.contains(mail.headerDigest)) {
            m_digestsAmbiguous = true;
            return;
        }
        seen.insert(mail.headerDigest);
    }
    QList<Mail> fresh;
    for (const Mail& mail : std::as_const(mails)) {
        const std::optional<AnnouncedMails::Digest> digest = AnnouncedMails::DigestOf(mail.headerDigest);
        if (!digest || !m_digestsFromBefore.contains(*digest))
            fresh.append(mail);
        else if (fresh.isEmpty())
            // Counting goes on after it, unless a new mail comes before
            // it: the count must not pass over that one.
            m_nextToPop = qMax(m_nextToPop, numberAfter(mail.number));
    }
    mails = std::move(fresh);
}

void MailboxWatch::markAnnounced(const Mail& mail)
{
    if (mail.uidl.isEmpty()) {
        m_nextToPop = numberAfter(mail.number);
        m_countMarks.noteAnnounced(mail.number);
        // Kept by its headers, so that a restart does not announce it again.
        if (!m_digestsAmbiguous && !mail.headerDigest.isEmpty()) {
            m_announced.AddDigest(mail.headerDigest, qint64(m_mailCount) + AnnouncedStore::MaxGone);
        }
        return;
    }
    // A mail given up is passed over for this run only: a restart tries it again.
    if (mail.unreadable)
        m_givenUp.insert(mail.uidl);
    else
        m_announced.Add(mail.uidl);
    if (!m_pending.isEmpty() && m_pending.first().uidl == mail.uidl)
        m_pending.removeFirst();
    m_nextToPop =
        m_pending.isEmpty() ? qMax(m_nextToPop, numberAfter(mail.number)) : m_pending.first().number;
}

void MailboxWatch::markAnnounced(const QList<Mail>& mails)
{
    for (const Mail& mail : mails)
        markAnnounced(mail);
    saveAnnounced();
}

void MailboxWatch::forgetAnnounced()
{
    m_prefetched.reset();
    m_nextToPop = 1;
    m_askedUpTo = 0;
    m_askedIds.clear();
    m_givenUp.clear();
    m_readTries.clear();
    m_announced.Clear();
    m_digestsFromBefore.clear();
    m_knownIds.clear();
    m_pending.clear();
    m_countMarks.clear();
    saveAnnounced();
}

void MailboxWatch::startAfresh()
{
    m_prefetched.reset();
    m_countMarks.clear();
    m_mailCount = 0;
    m_nextToPop = 1;
}

void MailboxWatch::refreshCount()
{
    connectAndStat();
    m_client->Quit();
}

int MailboxWatch::serverCount() const
{
    return m_client->MsgCount();
}

void MailboxWatch::deleteMail(const Mail& mail, const std::function<void(const DeleteOutcome&)>& told,
                              const std::function<void()>& recheck)
{
    // A check that is talking to the server (its waits let the key through)
    // must finish first.
    const MailboxExchange::Turn hold = m_exchange.begin(MailboxExchange::Purpose::Delete);
    if (!hold) {
        told({DeleteOutcome::Result::Busy, {}});
        return;
    }
    DeleteOutcome outcome;
    if (!prepareLogin(&outcome.detail)) {
        outcome.result = DeleteOutcome::Result::NoLogin;
        told(outcome);
        return;
    }
    // Mail numbers move when other programs delete mail: delete only when the
    // server's mail n is still the one that was listed.
    switch (CheckSameMail(*m_client, mail)) {
    case SameMail::Yes:
        m_client->setMsgNum(mail.number);
        if (m_client->Dele()) {
            outcome.result = DeleteOutcome::Result::Deleted;
            // Told by the count: the mails after it move down one.
            if (mail.uidl.isEmpty() && !m_countMarks.isEmpty()) {
                m_countMarks.deleted(mail.number);
                if (mail.number < m_nextToPop)
                    --m_nextToPop;
            }
        } else if (m_client->LastResponse().startsWith(QLatin1Char('-'))) {
            outcome.result = DeleteOutcome::Result::Refused;
            outcome.detail = m_client->LastResponse();
        } else {
            outcome.result = DeleteOutcome::Result::NoAnswer;
        }
        break;
    case SameMail::Changed:
        outcome.result = DeleteOutcome::Result::Changed;
        // The numbers no longer name the server's mails: the re-check lists
        // them afresh. Mails known by the server's ids follow them anyway.
        if (mail.uidl.isEmpty())
            forgetAnnounced();
        break;
    case SameMail::NoAnswer:
        outcome.result = DeleteOutcome::Result::NotAsked;
        break;
    }
    // Nothing is marked for deletion: the session ends before the user is
    // told, rather than stay open while the user reads.
    if (outcome.result != DeleteOutcome::Result::Deleted)
        m_client->Quit();
    told(outcome);
    commitDelete(recheck);
}

void MailboxWatch::commitDelete(const std::function<void()>& recheck)
{
    // Here the delete is committed. The server removes a mail marked with
    // DELE only when the session ends with QUIT: the re-check finds the
    // session the delete left open, its STAT no longer counts the marked
    // mail and its QUIT makes the server delete it.
    if (recheck)
        recheck();
    // A re-check that did not run (or stopped early) must not leave the
    // session open: its QUIT is what carries out the delete.
    if (m_client->ProtocolState() != pop3Disconnected)
        m_client->Quit();
}
