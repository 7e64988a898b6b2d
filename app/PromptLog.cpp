#include "app/PromptLog.h"

#include <QFile>

void PromptLog::append(const QString &kind, const QString &text)
{
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((kind + text + QLatin1Char('\n')).toUtf8());
}
