// ILauncher and QtLauncher: starting the mail program, a web page and the help.
#pragma once

#include <QString>
#include <QUrl>
#include <memory>

class HelpViewer;

// Starting things outside the program: the user's mail program, a web page,
// the help document.
class ILauncher
{
public:
    virtual ~ILauncher() = default;

    // Only this much of a command line is used. A "~/" that begins it,
    // unquoted, is the home folder, as in a shell.
    static constexpr int MaxCommandLine = 255;

    // Runs commandLine (split into words as a shell would, run directly, no
    // shell, detached). False when it could not be started; whyNot then says
    // why, in words for the user (a phrase without a final dot).
    virtual bool StartProgram(const QString& commandLine, QString& whyNot) = 0;

    // Opens the address with the desktop's URL opener.
    virtual void OpenUrl(const QUrl& url) = 0;

    // Shows the help document at the topic with this context number.
    virtual void ShowHelp(const QString& helpFile, int context) = 0;
};

class QtLauncher : public ILauncher
{
public:
    QtLauncher();
    ~QtLauncher() override;

    bool StartProgram(const QString& commandLine, QString& whyNot) override;
    void OpenUrl(const QUrl& url) override;
    void ShowHelp(const QString& helpFile, int context) override;

    // The help window, once the help has been asked for.
    HelpViewer* helpViewer() const { return m_helpViewer.get(); }

private:
    std::unique_ptr<HelpViewer> m_helpViewer;
};
