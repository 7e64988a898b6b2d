#pragma once
// Qt's own texts (the standard buttons of message boxes, the file dialogs'
// labels and titles) in Russian, whatever the desktop's language: Qt's
// qtbase_ru.qm from its translations folder, installed into the application.
// Without that file the program runs all the same, those texts in English.
#include <QLibraryInfo>
#include <QString>

class QCoreApplication;

inline const char QtRussianCatalogue[] = "qtbase_ru";
// The same texts where windeployqt put them beside the program (the portable
// Windows folder): the modules' catalogues merged into one.
inline const char QtRussianDeployedCatalogue[] = "qt_ru";

// Returns false (and installs nothing) when the file is missing or unreadable.
bool installQtRussian(QCoreApplication &app,
                      const QString &folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));
