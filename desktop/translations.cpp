/*
 * Loads Qt's own Russian translation file from Qt's translations folder and installs it;
 * useRussianLocale first makes Russian the default QLocale.
 */
#include "desktop/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installRussianTranslations()
{
    // Parented to the application object so it lives as long as the program, and deleted at once
    // when the file cannot be loaded.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("Qt's Russian translations are missing (package qt6-translations-l10n)");
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool useRussianLocale()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    return installRussianTranslations();
}
