#include "watch/samemail.h"

#include "pop3/headerdigest.h"
#include "pop3/pop3client.h"

#include <QList>
#include <optional>
#include <utility>

namespace {
// Lends the client a header-line handler and puts the owner's handler and
// body-line count back however the exchange ends.
class MessageLineSwap
{
public:
    MessageLineSwap(TPop3Client& pop, TNotifyEvent handler)
        : m_pop(pop), m_saved(std::exchange(pop.OnMessageLine, std::move(handler))),
          m_savedLines(pop.MsgLines())
    {
    }
    ~MessageLineSwap()
    {
        m_pop.OnMessageLine = std::move(m_saved);
        m_pop.setMsgLines(m_savedLines);
    }
    MessageLineSwap(const MessageLineSwap&) = delete;
    MessageLineSwap& operator=(const MessageLineSwap&) = delete;

private:
    TPop3Client& m_pop;
    TNotifyEvent m_saved;
    int m_savedLines;
};

// A refusal leaves the session logged in: the server has no such mail.
// Anything else is no answer.
SameMail failure(const TPop3Client& pop)
{
    return pop.ProtocolState() == pop3Transaction && pop.LastResponse().startsWith(QLatin1Char('-'))
               ? SameMail::Changed
               : SameMail::NoAnswer;
}
} // namespace

namespace {
// The digest of mail number's header block; nothing when it cannot be read.
std::optional<QByteArray> headerDigestOf(TPop3Client& pop, int number)
{
    HeaderDigest digest;
    bool read = false;
    {
        const MessageLineSwap swap(pop, [&digest, &pop](QObject*) { digest.Take(pop.LastResponse()); });
        pop.setMsgLines(0);
        pop.setMsgNum(number);
        read = pop.Top();
    }
    if (!read)
        return std::nullopt;
    return digest.Result();
}
} // namespace

SameMail CheckSameMail(TPop3Client& pop, const Mail& listed)
{
    if (!listed.uidl.isEmpty()) {
        if (pop.Uidl(listed.number))
            return pop.MsgUidl() == listed.uidl ? SameMail::Yes : SameMail::Changed;
        // A positive reply that names another mail or no valid id.
        if (pop.ProtocolState() == pop3Transaction && pop.LastResponse().startsWith(QLatin1Char('+')))
            return SameMail::Changed;
        return failure(pop);
    }
    pop.setMsgNum(listed.number);
    if (!pop.List())
        return failure(pop);
    if (pop.MsgNum() != listed.number || pop.MsgSize() != listed.octets)
        return SameMail::Changed;

    const std::optional<QByteArray> digest = headerDigestOf(pop, listed.number);
    if (!digest)
        return failure(pop);
    if (*digest != listed.headerDigest)
        return SameMail::Changed;

    // Another mail of the same size and header would pass as well: with two
    // such twins there is no telling which one was listed, so neither is.
    QList<int> sameSize;
    TNotifyEvent saved = std::exchange(pop.OnListLine, [&pop, &sameSize, &listed](QObject*) {
        if (pop.MsgNum() != listed.number && pop.MsgSize() == listed.octets)
            sameSize.append(pop.MsgNum());
    });
    pop.setMsgNum(0);
    const bool listedAll = pop.List();
    pop.OnListLine = std::move(saved);
    if (!listedAll)
        return failure(pop);
    for (const int number : std::as_const(sameSize)) {
        const std::optional<QByteArray> other = headerDigestOf(pop, number);
        if (!other)
            return failure(pop);
        if (*other == listed.headerDigest)
            return SameMail::Changed;
    }
    return SameMail::Yes;
}
