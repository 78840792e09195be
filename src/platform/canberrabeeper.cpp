#include "platform/canberrabeeper.h"

#include "platform/sharedlibrary.h"

#include <canberra.h>

// libcanberra, loaded by name, with the four calls the beeper makes and the
// context it plays on.
struct CanberraLibrary
{
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) changeProps = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    ca_context* context = nullptr;

    ~CanberraLibrary()
    {
        if (context)
            destroy(context);
        // The sound server's threads may still run code of the library: it
        // stays mapped until the program ends.
    }

    // Loads the library and makes a context; null when either fails.
    static std::unique_ptr<CanberraLibrary> load()
    {
        static const SharedLibrary shared("libcanberra.so.0");
        auto library = std::make_unique<CanberraLibrary>();
        const bool found = shared.resolve(library->create, "ca_context_create") &&
                           shared.resolve(library->changeProps, "ca_context_change_props") &&
                           shared.resolve(library->play, "ca_context_play") &&
                           shared.resolve(library->destroy, "ca_context_destroy");
        if (!found || library->create(&library->context) != CA_SUCCESS) {
            library->context = nullptr;
            return nullptr;
        }
        library->changeProps(library->context, CA_PROP_APPLICATION_NAME, "Postlark", CA_PROP_APPLICATION_ID,
                             "postlark", CA_PROP_APPLICATION_ICON_NAME, "postlark", nullptr);
        return library;
    }
};

CanberraBeeper::CanberraBeeper(IBeeper& fallback) : m_fallback(fallback) {}

CanberraBeeper::~CanberraBeeper() = default;

void CanberraBeeper::Beep()
{
    m_lastPlayed = play();
    if (!m_lastPlayed)
        m_fallback.Beep();
}

bool CanberraBeeper::play()
{
    if (!m_loadTried) {
        m_loadTried = true;
        m_library = CanberraLibrary::load();
    }
    if (!m_library)
        return false;
    // Opens the sound server's connection on first use (and tries again at
    // the next beep when that failed). The sound plays asynchronously; an
    // error here means nothing will sound: no server or device, or no sound
    // in the theme for the event.
    return m_library->play(m_library->context, 0, CA_PROP_EVENT_ID, "message-new-email",
                           CA_PROP_EVENT_DESCRIPTION, "New mail", nullptr) == CA_SUCCESS;
}
