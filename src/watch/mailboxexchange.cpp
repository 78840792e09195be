/*
 * begin() sets one of two flags and hands out a move-only Turn that clears it on destruction. The
 * Turn points into the MailboxExchange, which must therefore outlive it.
 */
#include "watch/mailboxexchange.h"

#include <utility>

MailboxExchange::Turn::Turn(bool& mark) : m_mark(&mark)
{
    mark = true;
}

MailboxExchange::Turn::Turn(Turn&& other) noexcept : m_mark(std::exchange(other.m_mark, nullptr)) {}

MailboxExchange::Turn& MailboxExchange::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        // Gives back the turn held so far, whose flag would otherwise stay set.
        release();
        m_mark = std::exchange(other.m_mark, nullptr);
    }
    return *this;
}

MailboxExchange::Turn::~Turn()
{
    release();
}

void MailboxExchange::Turn::release()
{
    // Nulling the pointer makes a second release harmless.
    if (m_mark)
        *std::exchange(m_mark, nullptr) = false;
}

bool MailboxExchange::allows(Purpose purpose) const
{
    switch (purpose) {
    case Purpose::Login:
    case Purpose::Recheck:
        return !m_running;
    case Purpose::Tick:
    case Purpose::Command:
    case Purpose::Delete:
        return !m_running && !m_heldForDelete;
    }
    return false;
}

MailboxExchange::Turn MailboxExchange::begin(Purpose purpose)
{
    if (!allows(purpose))
        return Turn();
    return Turn(purpose == Purpose::Delete ? m_heldForDelete : m_running);
}
