// SummaryMailbox: the watched mailbox as the summary window sees it.
#pragma once

#include "summary/summarymailbox.h"

#include <QString>
#include <functional>

class MailboxWatch;
class QTimer;

// The watched mailbox as the summary window sees it: its delete, and the
// check timer held meanwhile, and its name where the window lists several.
// recheck is the main window's quiet check that commits a delete.
class SummaryMailbox : public ISummaryMailbox
{
public:
    SummaryMailbox(MailboxWatch& watch, QTimer& checkTimer, std::function<bool()> checksEnabled,
                   std::function<void()> recheck);

    bool deleteUnderWay() const override;
    void holdChecks() override;
    void resumeChecks() override;
    void deleteMail(const Mail& mail, const std::function<void(const DeleteOutcome&)>& told) override;
    qint64 listedSize() const override;
    // The set name, else "user@address" of the watch's account.
    QString name() const override;
    void setName(const QString& name) { m_name = name; }

private:
    MailboxWatch& m_watch;
    QTimer& m_checkTimer;
    std::function<bool()> m_checksEnabled;
    std::function<void()> m_recheck;
    QString m_name;
};
