// KeyringSession: a test function run again in a D-Bus session of the test's own, with its own desktop
// keyring.
#pragma once

#include <QByteArray>
#include <QString>

// Runs a function of the test executable again inside dbus-run-session, with
// a gnome-keyring-daemon of its own, unlocked (its login keyring's password
// is "test-password"), in a temporary folder for the runtime, data and home
// folders, and no display unless one is given. Inside, InSessionVariable
// names that folder.
namespace KeyringSession {

inline constexpr char InSessionVariable[] = "POSTLARK_TEST_KEYRING_SESSION";

// Whether this run is the one inside the session.
bool inSession();

struct Run
{
    bool available = false; // dbus-run-session and gnome-keyring-daemon are installed
    bool passed = false;    // the function ran inside and passed
    QByteArray output;      // everything the session printed
};

Run run(const QString& testClass, const QString& function, const QString& display = {});

} // namespace KeyringSession
