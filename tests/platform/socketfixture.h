// Client: a socket of the socket tests with a fast wait control, counting its events.
#pragma once

#include "platform/wait.h"
#include "platform/wsocket.h"

#include <QtTest>
#include <functional>

// A socket with a fast wait control, counting its events.
struct Client
{
    Client()
    {
        wait.setInterval(10);
        wait.OnTimeout = [this](QObject*) {
            ++timeouts;
            runningAtTimeout = wait.IsRunning();
        };
        socket.setWaitCtrl(&wait);
        socket.OnSessionClosed = [this](QObject* sender, int) {
            QCOMPARE(sender, &socket);
            ++sessionsClosed;
        };
        socket.OnLineTooLong = [this](QObject*) { ++linesTooLong; };
    }

    // Starts a connect to 127.0.0.1:port and waits for its end.
    bool connectTo(quint16 port)
    {
        socket.setProto(QStringLiteral("tcp"));
        socket.setPort(QString::number(port));
        socket.setAddr(QStringLiteral("127.0.0.1"));
        socket.Connect();
        return socket.State() == wsConnecting && socket.WaitForState(wsConnected, 500);
    }

    TWait wait;
    TWSocket socket;
    int timeouts = 0;
    bool runningAtTimeout = false;
    int sessionsClosed = 0;
    int linesTooLong = 0;
};

inline QString expectException(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ESocketException& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}
