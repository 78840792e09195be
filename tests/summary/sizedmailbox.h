// SizedMailbox: a client whose MsgSize a test can set, for the summary's rows.
#pragma once

#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "scriptedpop3server.h"
#include "summary/summarymailbox.h"

#include <QByteArray>
#include <QList>
#include <QtTest/QTest>

// A client whose MsgSize a test can set, as the check leaves it before each
// AddMail: a loopback mailbox holds one mail of each size, and LIST n reads
// it. One session serves all reads. As the summary's mailbox it deletes nothing
// and goes by the name given.
class SizedMailbox : public ISummaryMailbox
{
public:
    explicit SizedMailbox(const QList<int>& sizes, const QString& name = QStringLiteral("ann@127.0.0.1"))
        : m_name(name)
    {
        QList<QByteArray> mails;
        for (int i = 0; i < sizes.size(); ++i) {
            QByteArray mail = "Subject: size " + QByteArray::number(i) + "\r\n\r\n";
            const qsizetype fill = std::max<qsizetype>(0, sizes[i] - mail.size() - 2);
            mail += QByteArray(fill, 'x') + "\r\n";
            mails << mail;
        }
        m_wait.setInterval(10);
        m_server.serveMailbox(QStringLiteral("ann"), QStringLiteral("s3cret"), mails);
        m_listening = m_server.listen();
        pop.setWait(&m_wait);
        pop.setTimeOut(500);
        pop.setHost(m_server.address());
        pop.setUserName(QStringLiteral("ann"));
        pop.setPassWord(QStringLiteral("s3cret"));
    }
    ~SizedMailbox() override { pop.Quit(); }

    bool listening() const { return m_listening; }

    bool deleteUnderWay() const override { return false; }
    void holdChecks() override {}
    void resumeChecks() override {}
    void deleteMail(const Mail&, const std::function<void(const DeleteOutcome&)>&) override {}
    qint64 listedSize() const override { return pop.MsgSize(); }
    QString name() const override { return m_name; }

    // MsgSize := the size of mail index (0-based) of the list given.
    bool use(int index)
    {
        pop.setMsgNum(index + 1);
        return pop.List();
    }

    TPop3Client pop;

private:
    QString m_name;
    TWait m_wait;
    ScriptedPop3Server m_server;
    bool m_listening = false;
};
