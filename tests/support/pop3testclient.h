// Pop3TestClient: a TPop3Client with a wait of its own and its trace kept, as the POP3 tests drive it.
#pragma once

#include "platform/wait.h"
#include "pop3/pop3client.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

struct Pop3TestClient
{
    // The wait ticks every tickMs; one reply may take replyTicks ticks.
    Pop3TestClient(int tickMs, int replyTicks)
    {
        wait.setInterval(tickMs);
        client.setWait(&wait);
        client.setTimeOut(replyTicks);
        client.OnDisplay = [this](QObject*, const QString& text) { trace << text; };
        // Capability lines in their place, marked as the data lines they are.
        client.OnCapaLine = [this](QObject*) { trace << QStringLiteral("| ") + client.LastResponse(); };
    }
    Pop3TestClient(const Pop3TestClient&) = delete;
    Pop3TestClient& operator=(const Pop3TestClient&) = delete;

    QString traceText() const { return trace.join(QLatin1Char('\n')); }

    TWait wait;
    TPop3Client client; // goes before its wait
    QStringList trace;
};

// For the scripted server on loopback: fast ticks, 5 s for a reply.
inline std::unique_ptr<Pop3TestClient> scriptedServerTestClient()
{
    return std::make_unique<Pop3TestClient>(10, 500);
}

// For a real Dovecot: 10 s for a reply, since Dovecot delays a refusal by 2 s.
inline std::unique_ptr<Pop3TestClient> dovecotTestClient()
{
    return std::make_unique<Pop3TestClient>(100, 100);
}
