#include "platform/helpviewer.h"

#include "platform/application.h"
#include "platform/programicons.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("helpViewer"));
    // The help stays open while the program goes back into the tray.
    setProperty(TApplication::KeepOnMinimize, true);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // Links inside the document move within it; nothing is opened elsewhere.
    m_browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(520, 440);
}

QString HelpViewer::resourceFor(const QString& helpFile, const QLocale& locale)
{
    // Only the base name counts: the help always comes from the program itself.
    const QString base = QFileInfo(helpFile).completeBaseName().toLower();
    if (base.isEmpty())
        return QString();
    InitProgramResources();
    // The user's languages in order: "de-AT" finds a document for "de_AT" or
    // "de"; English, the document's own language, ends the search.
    const QStringList languages = locale.uiLanguages();
    for (const QString& language : languages) {
        const QString full = QString(language).replace(QLatin1Char('-'), QLatin1Char('_'));
        const QString primary = full.section(QLatin1Char('_'), 0, 0);
        if (primary == QLatin1String("en") || primary == QLatin1String("C"))
            break;
        for (const QString& name : {full, primary}) {
            const QString translated = QStringLiteral(":/help/%1_%2.html").arg(base, name);
            if (QFileInfo::exists(translated))
                return translated;
        }
    }
    return QStringLiteral(":/help/") + base + QStringLiteral(".html");
}

void HelpViewer::showTopic(const QString& helpFile, int context)
{
    InitProgramResources(); // the help lives in the library's resources
    const QString resource = resourceFor(helpFile);
    if (!resource.isEmpty() && QFileInfo::exists(resource)) {
        if (resource != m_loadedResource) {
            m_browser->setSource(QUrl(QStringLiteral("qrc") + resource));
            m_loadedResource = resource;
        }
    } else {
        m_browser->setPlainText(tr("Help is not available."));
        m_loadedResource.clear();
    }
    const QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? tr("Help") : title);
    show();
    raise();
    activateWindow();
    // The document is laid out once shown; scrolling before that lands short.
    m_browser->scrollToAnchor(QStringLiteral("topic") + QString::number(context));
}
