/*
 * Hands out turns as movable guards over two flags: a turn sets its flag when made and clears it
 * once, on release. A turn points into the exchange that gave it, so it must not outlive that
 * object.
 */
#include "pop3/mailboxexchange.h"

#include <utility>

MailboxExchange::Turn::Turn(bool& mark) : m_mark(&mark)
{
    mark = true;
}

MailboxExchange::Turn::Turn(Turn&& other) noexcept : m_mark(std::exchange(other.m_mark, nullptr)) {}

MailboxExchange::Turn& MailboxExchange::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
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
    if (m_mark)
        *std::exchange(m_mark, nullptr) = false;
}

MailboxExchange::Turn MailboxExchange::begin()
{
    return m_running ? Turn() : Turn(m_running);
}

MailboxExchange::Turn MailboxExchange::holdForDelete()
{
    return m_heldForDelete ? Turn() : Turn(m_heldForDelete);
}
