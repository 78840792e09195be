// CanberraBeeper: the new-mail sound of the desktop's sound theme.
#pragma once

#include "platform/beeper.h"

#include <memory>

struct CanberraLibrary;

// The new-mail sound: the sound theme's "message-new-email" event, played by
// the desktop's sound server through libcanberra. Where no sound can be
// played (no library, no sound server or device, no theme sound) the
// fallback beeps. libcanberra and the sound libraries it brings are loaded at
// the first beep: a program that never beeps does not keep them in memory.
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
    // Whether libcanberra has been loaded (by a beep).
    bool libraryLoaded() const { return m_library != nullptr; }

private:
    bool play();

    IBeeper& m_fallback;
    std::unique_ptr<CanberraLibrary> m_library;
    bool m_loadTried = false;
    bool m_lastPlayed = false;
};
