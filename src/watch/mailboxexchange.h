// MailboxExchange: one exchange with the mailbox at a time, for every part that talks to it.
#pragma once

// One exchange with the mailbox at a time. The login, the mail check, the
// summary's refresh and the summary's delete all talk to the server through
// the watch's one POP3 client, and the waits of each let ticks, menu
// commands and keys through: none of those may begin a second exchange in
// the middle of the first. Every part that talks to the mailbox asks this
// one object, and only it, whether it may begin, naming what for.
//
// Two things hold the mailbox:
// - an exchange that talks to the server now (the login, a check, the
//   summary's refresh): no other exchange begins meanwhile;
// - the summary's delete, from its first command to the re-check whose QUIT
//   makes the server remove the mail: ticks and commands start nothing of
//   their own meanwhile, but the delete's own re-check begins its exchange.
class MailboxExchange
{
public:
    // What an exchange is for; the purpose decides when it may begin.
    enum class Purpose
    {
        Login,   // a login attempt: not while an exchange runs
        Tick,    // a periodic check: not while an exchange runs or a delete holds the mailbox
        Command, // a menu command (Check Now, Mail Summary, Settings): as a tick
        Recheck, // a check that a step already under way runs (the login's first check,
                 // Check Now's, the delete's re-check): not while an exchange runs
        Delete,  // the summary's delete, held until its re-check: as a tick
    };

    // A turn at the mailbox, given back when it goes out of scope, however
    // the scope ends (an exception included). An empty turn was refused.
    class Turn
    {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        explicit operator bool() const { return m_mark != nullptr; }

    private:
        friend class MailboxExchange;
        explicit Turn(bool& mark);
        void release();

        bool* m_mark = nullptr;
    };

    MailboxExchange() = default;
    MailboxExchange(const MailboxExchange&) = delete;
    MailboxExchange& operator=(const MailboxExchange&) = delete;

    // Whether an exchange for purpose may begin now.
    bool allows(Purpose purpose) const;
    // The turn for purpose; empty when it may not begin now. A delete's turn
    // holds the mailbox; every other turn is an exchange that runs.
    [[nodiscard]] Turn begin(Purpose purpose);

    // Whether an exchange talks to the server now.
    bool isRunning() const { return m_running; }
    // Whether a delete holds the mailbox now.
    bool isHeldForDelete() const { return m_heldForDelete; }

private:
    bool m_running = false;
    bool m_heldForDelete = false;
};
