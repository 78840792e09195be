// HelpViewer: the window that shows the help pages.
#pragma once

#include <QLocale>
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

    // The resource that holds the help for a help file name in the first of
    // the locale's languages that has one, English otherwise:
    // "Postlark.hlp" -> ":/help/postlark_de.html" or ":/help/postlark.html".
    static QString resourceFor(const QString& helpFile, const QLocale& locale = QLocale());

    // Loads the help of helpFile (or a short notice when there is none) and
    // scrolls to the anchor "topic<context>"; shows and raises the window.
    void showTopic(const QString& helpFile, int context);

    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
    QString m_loadedResource;
};
