// ScriptedServers: the scripted POP3 servers of a test with several mailboxes.
#pragma once

#include "scriptedpop3server.h"

#include <memory>
#include <vector>

// Scripted servers kept for the length of a test: a mailbox each (ann /
// secret, with UIDL), or one that greets and then answers nothing. Null when
// a server cannot listen.
class ScriptedServers
{
public:
    ScriptedPop3Server* mailbox(const QList<QByteArray>& messages)
    {
        auto server = std::make_unique<ScriptedPop3Server>();
        server->serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"), messages);
        server->serveUidl(true);
        return keep(std::move(server));
    }
    // Stalls every one of its first connections.
    ScriptedPop3Server* stalling(int connections = 2)
    {
        auto server = std::make_unique<ScriptedPop3Server>();
        for (int i = 0; i < connections; ++i)
            server->addScript(QStringLiteral("S: +OK ready\nSTALL\n"));
        return keep(std::move(server));
    }
    void clear() { m_servers.clear(); }

private:
    ScriptedPop3Server* keep(std::unique_ptr<ScriptedPop3Server> server)
    {
        if (!server->listen())
            return nullptr;
        m_servers.push_back(std::move(server));
        return m_servers.back().get();
    }

    std::vector<std::unique_ptr<ScriptedPop3Server>> m_servers;
};
