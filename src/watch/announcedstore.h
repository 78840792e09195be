// AnnouncedStore: the ids of one mailbox's announced mails, kept between runs.
#pragma once

#include <QString>
#include <QStringList>

// The file in the state folder that remembers which mails of one mailbox
// (server and user) were announced, so that a restart announces only the
// mails that arrived meanwhile. One file per mailbox, the owner's alone
// (0600), written whole through PrivateFile. It holds the ids still on the
// server and the last MaxGone that went (a mail a server hides for a while
// and shows again is not new). A file that cannot be read as ours (broken,
// another program's, another mailbox's) is moved aside under ".bad" and
// the mailbox starts with nothing remembered.
class AnnouncedStore
{
public:
    static constexpr qsizetype MaxGone = 300;
    // Header digests of a server without ids: the mails waiting and the last
    // MaxGone, within this bound.
    static constexpr qsizetype MaxDigests = 20000 + MaxGone;
    static constexpr qsizetype MaxFileBytes = 8 * 1024 * 1024;

    // $XDG_STATE_HOME/postlark, or ~/.local/state/postlark without it.
    static QString defaultFolder();
    // The mailbox's key: its server as server keys are normalised, and its user.
    static QString mailboxKey(const QString& address, const QString& user);

    AnnouncedStore(const QString& folder, const QString& address, const QString& user);

    QString path() const { return m_path; }
    const QString& key() const { return m_key; }

    struct Loaded
    {
        QStringList announced; // still on the server at the last save
        QStringList gone;      // went since, the latest last
        QStringList digests;   // header digests (hex) of a server without ids, the latest last
        QString problem;       // what was wrong with the file, in words for the user; empty when fine
    };
    // What an earlier run remembered; nothing (and no problem) when it left no file.
    Loaded load() const;
    // Writes the remembered ids; false, with *reason, when it cannot.
    bool save(const QStringList& announced, const QStringList& gone, QString* reason,
              const QStringList& digests = {}) const;

private:
    QString m_folder;
    QString m_key;
    QString m_path;
};
