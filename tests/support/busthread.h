// BusThread: D-Bus objects served from a thread and a connection of their own.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QThread>
#include <functional>

class QSemaphore;

// Serves D-Bus objects from a thread of their own, over a connection of
// their own. Code under test may then call them synchronously from the GUI
// thread (as Qt does when it looks for a tray host), which would block
// forever if the objects lived on the thread that waits.
class BusThread : public QThread
{
public:
    // setUp runs on the new thread: it creates the objects (parented to
    // nothing; they are deleted when the thread ends) and registers them on
    // the connection it is given.
    using SetUp = std::function<QList<QObject*>(QDBusConnection& bus)>;

    BusThread(const QString& address, const QString& connectionName, SetUp setUp);
    ~BusThread() override;

    // Starts the thread and returns once setUp has run.
    void startAndWait();

protected:
    void run() override;

private:
    QString m_address;
    QString m_name;
    SetUp m_setUp;
    QSemaphore* m_ready = nullptr; // released once setUp has run
};
