#include "Translations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

bool install(QTranslator *translator, bool loaded)
{
    if (loaded)
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    return loaded;
}

} // namespace

bool installTranslations(const QLocale &locale)
{
    // The screens mirror for a language written from right to left, whether
    // it has a translation or not (Qt takes the direction from translations).
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(locale.textDirection());

    // Qt's own texts: the file dialog and its buttons.
    auto *qt = new QTranslator(QCoreApplication::instance());
    install(qt, qt->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)));

    // The texts are keys; the English translation words a few of them the way
    // a Linux desktop does and stands under every other language, which is
    // installed after it and so asked first.
    auto *english = new QTranslator(QCoreApplication::instance());
    install(english, english->load(QStringLiteral(":/i18n/parlune_en.qm")));
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return true;

    auto *own = new QTranslator(QCoreApplication::instance());
    return install(own, own->load(locale, QStringLiteral("parlune"), QStringLiteral("_"), QStringLiteral(":/i18n")));
}
