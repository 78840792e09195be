/*
 * Creates the D-Bus objects inside run(), so they belong to the new thread, and serves them from
 * its event loop until the destructor ends it.
 */
#include "busthread.h"

#include <QSemaphore>

BusThread::BusThread(const QString& address, const QString& connectionName, SetUp setUp)
    : m_address(address), m_name(connectionName), m_setUp(std::move(setUp))
{
}

BusThread::~BusThread()
{
    quit();
    wait();
}

void BusThread::startAndWait()
{
    QSemaphore ready;
    m_ready = &ready;
    start();
    ready.acquire();
    m_ready = nullptr;
}

void BusThread::run()
{
    QList<QObject*> objects;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_name);
        objects = m_setUp(bus);
    }
    // The semaphore lives on startAndWait()'s stack, so m_ready must not be used after this.
    m_ready->release();
    exec();
    qDeleteAll(objects);
    QDBusConnection::disconnectFromBus(m_name);
}
