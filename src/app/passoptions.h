// PassOptions: the user's options for the new-mail pass, and an override for one pass over them.
#pragma once

#include <QList>
#include <functional>
#include <optional>

// What a pass does with the new mails it reads.
struct PassValues
{
    bool sound = false;  // beep
    bool popUp = false;  // a box per mail
    bool ask = false;    // ask before popping up several
    bool notify = false; // one desktop notice instead of boxes
};

// The options a pass reads: the user's values (the UserOptions that the
// settings window shows and saves, read whenever they are asked for) with the
// overrides of the passes under way laid over them. An override lasts as
// long as its object, however its scope ends, and never reaches a check box
// or the settings file: a settings window opened or saved during a pass
// shows and saves the user's own values. The question is never on while
// pop-ups are off, in the user's values and in every override alike.
class PassOptions
{
public:
    using Source = std::function<PassValues()>;
    explicit PassOptions(Source user) : m_user(std::move(user)) {}
    PassOptions(const PassOptions&) = delete;
    PassOptions& operator=(const PassOptions&) = delete;

    // Values a pass sets for itself; those left empty stay the user's.
    struct Change
    {
        std::optional<bool> sound = std::nullopt;
        std::optional<bool> popUp = std::nullopt;
        std::optional<bool> ask = std::nullopt;
    };

    // An override for one pass, taken back when the object goes.
    class Override
    {
    public:
        Override(Override&& other) noexcept;
        Override& operator=(Override&&) = delete;
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        friend class PassOptions;
        Override(PassOptions& options, qsizetype depth) : m_options(&options), m_depth(depth) {}
        PassOptions* m_options;
        qsizetype m_depth;
    };
    [[nodiscard]] Override override(const Change& change);

    // The user's values, as the options hold them.
    PassValues user() const;
    // What the pass under way reads: the user's values with every override laid over them.
    PassValues current() const;

private:
    Source m_user;
    QList<Change> m_overrides; // the innermost last
};
