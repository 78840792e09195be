// UserOptions: the user's options as the program reads them, apart from the settings window.
#pragma once

#include <QString>
#include <algorithm>

// What the user chose in the settings window and the start-up load read
// from the store. The rest of the program reads these values whenever it
// needs an option; the settings window, built at its first opening, shows
// them in its controls and writes every change back at once.
class UserOptions
{
public:
    static constexpr int MinMinutes = 1;
    static constexpr int MaxMinutes = 30;
    static constexpr int DefaultMinutes = 5;
    static constexpr int MsPerMinute = 60 * 1000;

    // The check interval in minutes, always within MinMinutes..MaxMinutes.
    int minutes() const { return m_minutes; }
    // Brings minutes into the bounds, as the minutes field does.
    void setMinutes(int minutes) { m_minutes = std::clamp(minutes, MinMinutes, MaxMinutes); }
    int checkIntervalMs() const { return m_minutes * MsPerMinute; }

    // A box per new mail. The question is never on while pop-ups are off,
    // and comes back on with them: a change of this option sets ask too.
    bool popUp() const { return m_popUp; }
    void setPopUp(bool popUp);

    bool sound = true;         // beep when mail arrives
    bool ask = true;           // ask before popping up more than one mail
    bool notify = false;       // one desktop notification instead of boxes
    bool savePassword = false; // the login's password kept protected in the store
    QString mailerPath;        // the mail program's command line
    // The sign-in with a provider: the user's registration and, for a server
    // the provider table does not know, its endpoints.
    QString clientId;
    QString clientSecret;
    QString authorizationUrl;
    QString tokenUrl;
    QString scope;
    QString revocationUrl;

private:
    int m_minutes = DefaultMinutes;
    bool m_popUp = true;
};
