#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

// A small window of the program's own that shows its help document (an HTML
// page in the program's resources) and scrolls to a topic.
class HelpViewer : public QWidget
{
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // The resource that holds the help for a help file name:
    // "Postlark.hlp" -> ":/help/postlark.html".
    static QString resourceFor(const QString& helpFile);

    // Loads the help of helpFile (or a short notice when there is none) and
    // scrolls to the anchor "topic<context>"; shows and raises the window.
    void showTopic(const QString& helpFile, int context);

    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
    QString m_loadedResource;
};
