#pragma once

#include <QLocale>

// Installs the application's translations for the locale (built into the
// resources under :/i18n) and Qt's own, when they exist. The English one is
// always installed: it gives a few keys their Linux wording and stands in for
// languages without a translation. Returns whether the locale's language has
// one (English always has). The application's layout direction follows the
// locale's writing direction, which the window mirrors by.
bool installTranslations(const QLocale &locale = QLocale());
