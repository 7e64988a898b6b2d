/*
 * Loads Qt's Russian catalogue from the folder, trying the standard name and then the deployed
 * one, and installs it.
 */
#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QTranslator>

bool installQtRussian(QCoreApplication &app, const QString &folder)
{
    auto *translator = new QTranslator(&app);
    const bool loaded = translator->load(QLatin1String(QtRussianCatalogue), folder)
                        || translator->load(QLatin1String(QtRussianDeployedCatalogue), folder);
    // An unused translator is deleted rather than left as the application's child.
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
