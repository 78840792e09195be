// ScopeGuard: runs a function when a scope ends, always or only when an exception leaves it.
#pragma once

#include <exception>
#include <functional>
#include <utility>

// Runs a function when the scope ends: always, or only when an exception is
// leaving it. The checks and the login use it to put their state back (the
// options, the check timer, the login window) however they end, while the
// exception itself goes on to the default error handling.
class ScopeGuard
{
public:
    enum When
    {
        Always,
        OnException
    };

    explicit ScopeGuard(std::function<void()> f, When when = Always)
        : m_f(std::move(f)), m_when(when), m_exceptions(std::uncaught_exceptions())
    {
    }
    ~ScopeGuard()
    {
        if (m_when == Always || std::uncaught_exceptions() > m_exceptions)
            m_f();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

private:
    std::function<void()> m_f;
    When m_when;
    int m_exceptions;
};
