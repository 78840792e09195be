#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void InstallTranslations(const QLocale& locale)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // Found for the first of the locale's languages that has one; "de-AT"
    // falls back to "de".
    auto* program = new QTranslator(application);
    if (program->load(locale, QStringLiteral("postlark"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(program);
    else
        delete program;
    // Qt's own texts (the file dialog, the edit fields' menu), when the
    // system has them (Debian's qt6-translations-l10n).
    auto* qt = new QTranslator(application);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}
