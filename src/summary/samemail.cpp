#include "summary/samemail.h"

#include "pop3/headercapture.h"
#include "pop3/headertext.h"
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

SameMail CheckSameMail(TPop3Client& pop, const TListedMail& listed)
{
    pop.setMsgNum(listed.number);
    if (!pop.List())
        return failure(pop);
    if (pop.MsgNum() != listed.number || pop.MsgSize() != listed.octets)
        return SameMail::Changed;

    THeaderCapture capture;
    capture.Reset();
    bool read = false;
    {
        const MessageLineSwap swap(pop, [&capture, &pop](QObject*) { capture.Take(pop.LastResponse()); });
        pop.setMsgLines(0);
        pop.setMsgNum(listed.number);
        read = pop.Top();
    }
    if (!read)
        return failure(pop);
    if (DecodeHeaderText(capture.FromPart()) != listed.from ||
        DecodeHeaderText(capture.SubjectPart()) != listed.subject)
        return SameMail::Changed;
    return SameMail::Yes;
}
