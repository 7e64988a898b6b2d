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
    QMessageBox box(QMessageBox::NoIcon, boxTitle(), text, QMessageBox::Ok);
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
