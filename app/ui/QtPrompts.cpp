#include "app/ui/QtPrompts.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QString boxTitle()
{
    return QApplication::applicationDisplayName();
}
}

void QtPrompts::message(const QString &text)
{
    // Port errors and a missing or damaged type file: a warning box with OK.
    QMessageBox box(QMessageBox::Warning, boxTitle(), text, QMessageBox::Ok);
    box.exec();
}

void QtPrompts::error(const QString &text)
{
    QMessageBox::critical(nullptr, boxTitle(), text, QMessageBox::Ok);
}

bool QtPrompts::confirm(const QString &text)
{
    return QMessageBox::warning(nullptr, boxTitle(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Ok)
        == QMessageBox::Ok;
}
