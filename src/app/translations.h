// InstallTranslations: the program's and Qt's translations for the user's language.
#pragma once

#include <QLocale>

// Installs the program's translation and Qt's own for the user's language
// (LANGUAGE, then LC_ALL, LC_MESSAGES and LANG). English needs none: it is
// the language of the sources. Call before the windows are made.
void InstallTranslations(const QLocale& locale = QLocale());
