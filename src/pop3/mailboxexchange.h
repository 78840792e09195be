// MailboxExchange: one exchange with the mailbox at a time, for every window that talks to it.
#pragma once

// One exchange with the mailbox at a time. The login, the mail check, the
// summary's refresh and the summary's delete all talk to the server through
// the main window's one POP3 client, and the waits of each let ticks, menu
// commands and keys through: none of those may begin a second exchange in
// the middle of the first. The main window and the summary window are both
// handed this one object and ask it, and only it, whether they may begin.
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

    // An exchange with the server; refused while another one runs.
    [[nodiscard]] Turn begin();
    // The summary's delete holds the mailbox; refused while another delete does.
    [[nodiscard]] Turn holdForDelete();

    // Whether an exchange talks to the server now.
    bool isRunning() const { return m_running; }
    // Whether a delete holds the mailbox now.
    bool isHeldForDelete() const { return m_heldForDelete; }
    // Whether a tick or a command may start an exchange of its own: none
    // runs and no delete holds the mailbox.
    bool isFree() const { return !m_running && !m_heldForDelete; }

private:
    bool m_running = false;
    bool m_heldForDelete = false;
};
