#pragma once

#include <QLocale>

// Installs the application's translation for the locale (built into the
// resources under :/i18n) and Qt's own, when one exists. Returns whether the
// application's was found; English needs none.
bool installTranslations(const QLocale &locale = QLocale());
