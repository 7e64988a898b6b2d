#pragma once
// A window's control by its object name ("ComboBox7", "BitBtn1", "N10"), as the
// designs name them: tests reach controls the way a user does, not through the
// window's private design.
#include <QObject>
#include <QtTest>

template <typename T>
T *control(const QObject &window, const char *name)
{
    T *c = window.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qWarning("no %s named %s in %s", T::staticMetaObject.className(), name, qPrintable(window.objectName()));
    return c;
}
