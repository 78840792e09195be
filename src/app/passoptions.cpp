/*
 * Lays a stack of changes over values fetched afresh from the user's source; each Override
 * remembers the stack's size before its own entry and cuts back to it when destroyed.
 */
#include "app/passoptions.h"

#include <utility>

// The emptied source takes nothing back when it is destroyed.
PassOptions::Override::Override(Override&& other) noexcept
    : m_options(std::exchange(other.m_options, nullptr)), m_depth(other.m_depth)
{
}

PassOptions::Override::~Override()
{
    // Scopes end innermost first; an override is taken back with those laid over it.
    if (m_options && m_options->m_overrides.size() > m_depth)
        m_options->m_overrides.resize(m_depth);
}

PassOptions::Override PassOptions::override(const Change& change)
{
    m_overrides.append(change);
    return Override(*this, m_overrides.size() - 1);
}

PassValues PassOptions::user() const
{
    PassValues values = m_user ? m_user() : PassValues();
    if (!values.popUp)
        values.ask = false;
    return values;
}

PassValues PassOptions::current() const
{
    PassValues values = user();
    for (const Change& change : m_overrides) {
        values.sound = change.sound.value_or(values.sound);
        values.popUp = change.popUp.value_or(values.popUp);
        values.ask = change.ask.value_or(values.ask);
    }
    // Needed again after user(): an override may turn popUp off while ask is still on.
    if (!values.popUp)
        values.ask = false;
    return values;
}
