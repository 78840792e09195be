// SingleInstance: one running program per user; a second start hands over to the first.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

// One running program per user. The first start holds a lock file in a
// directory only the user can enter and listens there on a local socket; a
// later start finds the lock taken, tells the first one to come forward and
// ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim
    {
        Primary,   // this is the one program; activationRequested may follow
        Forwarded, // another one runs and has been told
        NoAnswer,  // another one holds the lock but does not answer
        Unguarded, // no private directory to coordinate in: run anyway
    };

    // directory: where the lock and the socket live; it must be private to
    // the user (the runtime directory is).
    explicit SingleInstance(const QString& directory, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's runtime directory, or empty when the system has none.
    static QString defaultDirectory();

    Claim claim();
    QString socketPath() const;

    // How long a second start keeps trying to reach the first.
    void setForwardTimeout(int milliseconds) { m_forwardTimeout = milliseconds; }

signals:
    // A second start asked this program to show itself.
    void activationRequested();

private:
    bool forward();
    void onNewConnection();

    QString m_directory;
    int m_forwardTimeout = 3000;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
