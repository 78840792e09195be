#include "platform/canberrabeeper.h"

#include <canberra.h>

CanberraBeeper::CanberraBeeper(IBeeper& fallback) : m_fallback(fallback)
{
    if (ca_context_create(&m_context) != CA_SUCCESS) {
        m_context = nullptr;
        return;
    }
    ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Postlark", CA_PROP_APPLICATION_ID,
                            "postlark", CA_PROP_APPLICATION_ICON_NAME, "postlark", nullptr);
}

CanberraBeeper::~CanberraBeeper()
{
    if (m_context)
        ca_context_destroy(m_context);
}

void CanberraBeeper::Beep()
{
    m_lastPlayed = play();
    if (!m_lastPlayed)
        m_fallback.Beep();
}

bool CanberraBeeper::play()
{
    if (!m_context)
        return false;
    // Opens the sound server's connection on first use (and tries again at
    // the next beep when that failed). The sound plays asynchronously; an
    // error here means nothing will sound: no server or device, or no sound
    // in the theme for the event.
    return ca_context_play(m_context, 0, CA_PROP_EVENT_ID, "message-new-email", CA_PROP_EVENT_DESCRIPTION,
                           "New mail", nullptr) == CA_SUCCESS;
}
