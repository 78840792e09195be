// SummaryMailbox: the watched mailbox as the summary window sees it.
#pragma once

#include "summary/summarymailbox.h"

#include <QString>
#include <functional>

class MailboxRunner;
class MailboxSet;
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

// Another mailbox (a MailboxRunner of the set) as the summary window sees
// it: its delete runs in the runner's thread, told comes later, on this
// thread; holding the checks holds the periodic checks of every other
// mailbox, as the window holds every mailbox's while it asks and deletes.
class RunnerSummaryMailbox : public ISummaryMailbox
{
public:
    // key: the runner's mailbox in the set, whose name the window shows.
    RunnerSummaryMailbox(MailboxSet& set, QString key) : m_set(set), m_key(std::move(key)) {}

    const QString& key() const { return m_key; }
    bool deleteUnderWay() const override;
    void holdChecks() override;
    void resumeChecks() override;
    void deleteMail(const Mail& mail, const std::function<void(const DeleteOutcome&)>& told) override;
    // Its rows come with their sizes.
    qint64 listedSize() const override { return 0; }
    QString name() const override;

private:
    MailboxRunner* runner() const;

    MailboxSet& m_set;
    QString m_key;
    bool m_holding = false;
};
