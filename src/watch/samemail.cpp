#include "watch/samemail.h"

#include "pop3/headerdigest.h"
#include "pop3/pop3client.h"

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

    HeaderDigest digest;
    bool read = false;
    {
        const MessageLineSwap swap(pop, [&digest, &pop](QObject*) { digest.Take(pop.LastResponse()); });
        pop.setMsgLines(0);
        pop.setMsgNum(listed.number);
        read = pop.Top();
    }
    if (!read)
        return failure(pop);
    return digest.Result() == listed.headerDigest ? SameMail::Yes : SameMail::Changed;
}
