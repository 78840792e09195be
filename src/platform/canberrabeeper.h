// CanberraBeeper: the new-mail sound of the desktop's sound theme.
#pragma once

#include "platform/beeper.h"

struct ca_context;

// The new-mail sound: the sound theme's "message-new-email" event, played by
// the desktop's sound server through libcanberra. Where no sound can be
// played (no sound server or device, no theme sound) the fallback beeps.
class CanberraBeeper : public IBeeper
{
public:
    explicit CanberraBeeper(IBeeper& fallback);
    ~CanberraBeeper() override;
    CanberraBeeper(const CanberraBeeper&) = delete;
    CanberraBeeper& operator=(const CanberraBeeper&) = delete;

    void Beep() override;

    // Whether the last Beep() was handed to the sound server (false: the
    // fallback beeped).
    bool lastPlayed() const { return m_lastPlayed; }

private:
    bool play();

    IBeeper& m_fallback;
    ca_context* m_context = nullptr;
    bool m_lastPlayed = false;
};
