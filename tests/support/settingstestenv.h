// SettingsTestEnv: private configuration and data folders for one test.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// A private configuration and data folder for one test: sets XDG_CONFIG_HOME
// and XDG_DATA_HOME to fresh folders and puts the old values back when it
// goes. The default settings file and key file then live inside it.
class SettingsTestEnv
{
public:
    SettingsTestEnv()
        : m_oldConfig(qgetenv("XDG_CONFIG_HOME")), m_oldData(qgetenv("XDG_DATA_HOME")),
          m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          m_hadData(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        QDir(m_dir.path()).mkpath(QStringLiteral("data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    }
    ~SettingsTestEnv()
    {
        restore("XDG_CONFIG_HOME", m_hadConfig, m_oldConfig);
        restore("XDG_DATA_HOME", m_hadData, m_oldData);
    }
    SettingsTestEnv(const SettingsTestEnv&) = delete;
    SettingsTestEnv& operator=(const SettingsTestEnv&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    QString settingsFile() const
    {
        return configHome() + QStringLiteral("/postlark/Software/PLK_Postlark.ini");
    }
    QString keyFile() const { return dataHome() + QStringLiteral("/postlark/key"); }

private:
    static void restore(const char* name, bool had, const QByteArray& value)
    {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
    QByteArray m_oldData;
    bool m_hadConfig;
    bool m_hadData;
};
