#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QTranslator>

bool installQtRussian(QCoreApplication &app, const QString &folder)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLatin1String(QtRussianCatalogue), folder) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
