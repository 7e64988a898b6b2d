#pragma once
// The program's folder and the names of the files it uses there.
#include <QString>

struct Files {
    QString StartDir;                               // working directory at start-up
    QString TypeFileName = QStringLiteral("Vexor.tp");
    QString DailyFileName;                          // ddmm.txt, proposed by the trend dialogs
    QString TableFileName;                          // the table shown: "График.txt" or a full path
};
