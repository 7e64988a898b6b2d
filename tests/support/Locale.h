#pragma once
// Switching the C library's locale inside a test. Under ru_RU.UTF-8 printf
// writes and strtod reads a comma as the decimal point, which is what our
// number texts must never pick up. A missing locale fails the test: setlocale
// would otherwise leave the C locale in force and the test would prove nothing.
#include <QByteArray>
#include <QtTest>
#include <clocale>
#include <cstring>

// Sets LC_ALL to `name`. Returns what is wrong (empty when the locale is in
// force and localeconv() gives `decimalPoint`).
inline QByteArray SwitchLocale(const char *name, const char *decimalPoint)
{
    if (!std::setlocale(LC_ALL, name))
        return QByteArray("the locale ") + name
               + " is not installed (scripts/deps.sh creates it with localedef)";
    const char *point = std::localeconv()->decimal_point;
    if (std::strcmp(point, decimalPoint) != 0)
        return QByteArray("the locale ") + name + " has the decimal point \"" + point + "\", not \""
               + decimalPoint + "\"";
    return {};
}

// In a test function: switch the C library's locale or fail the test here.
#define USE_LOCALE(name, decimalPoint)                                          \
    do {                                                                        \
        const QByteArray localeProblem = SwitchLocale(name, decimalPoint);      \
        QVERIFY2(localeProblem.isEmpty(), localeProblem.constData());           \
    } while (false)
// The desktop locale of our users: a comma as the decimal point.
#define USE_RUSSIAN_LOCALE() USE_LOCALE("ru_RU.UTF-8", ",")
// UTF-8 with the C library's own number texts.
#define USE_C_UTF8_LOCALE() USE_LOCALE("C.UTF-8", ".")

// Puts back the C library's locale of its construction when it goes.
class LocaleRestorer {
public:
    LocaleRestorer() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleRestorer() { std::setlocale(LC_ALL, saved_.constData()); }
    LocaleRestorer(const LocaleRestorer &) = delete;
    LocaleRestorer &operator=(const LocaleRestorer &) = delete;

private:
    QByteArray saved_;
};
