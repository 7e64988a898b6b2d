#include "trend/PrintTitle.h"

QString PrintTitleLine(const QString &left, const std::optional<QString> &right, const TextWidth &widthOf,
                       int minWidth)
{
    QString line = left;
    const qsizetype at = line.size();
    if (right)
        line += QStringLiteral("   ") + *right;
    // A font whose blank has no width never gets there: stop at a line far
    // longer than any page.
    constexpr int MaxBlanks = 4096;
    int blanks = 0;
    do {
        line.insert(at, QLatin1Char(' '));
        ++blanks;
    } while (widthOf(line) <= minWidth && blanks < MaxBlanks);
    return line;
}
