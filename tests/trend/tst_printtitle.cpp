// The printed chart's title lines, measured with a width function of our own.
#include <QtTest>

#include "trend/PrintTitle.h"

namespace {
// 10 pixels per character, 4 per blank: blanks are narrower than letters, as
// in the chart's font.
int width(const QString &s)
{
    int w = 0;
    for (QChar c : s) w += c == QLatin1Char(' ') ? 4 : 10;
    return w;
}
} // namespace

class TestPrintTitle : public QObject {
    Q_OBJECT
private slots:
    void titleLine_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("hasRight");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("blanks");   // inserted after the left name
        // "T" (10) + 3 blanks + "P" (10) = 32; 418 more px need 105 blanks to pass 450.
        QTest::newRow("two names") << "T" << true << "P" << 105;
        // "T" = 10: 111 blanks give 454.
        QTest::newRow("one name") << "T" << false << "" << 111;
        // No channel on the left: only blanks before the three and the right name.
        QTest::newRow("left without channel") << "" << true << "P" << 108;
        QTest::newRow("right without channel") << "T" << true << "" << 108;
        // Already wider than 450: one blank all the same.
        QTest::newRow("long names") << QString(30, 'a') << true << QString(20, 'b') << 1;
    }
    void titleLine()
    {
        QFETCH(QString, left);
        QFETCH(bool, hasRight);
        QFETCH(QString, right);
        QFETCH(int, blanks);
        const QString line = PrintTitleLine(left, hasRight ? std::optional<QString>(right) : std::nullopt, width);
        QString expected = left + QString(blanks, ' ');
        if (hasRight)
            expected += "   " + right;
        QCOMPARE(line, expected);
        QVERIFY(width(line) > PrintTitleWidth);
        if (blanks > 1) {
            // Just over: one blank fewer is not.
            QString shorter = line;
            shorter.remove(left.size(), 1);
            QVERIFY(width(shorter) <= PrintTitleWidth);
        }
    }

    // A font without width for blanks (or no font at all) ends all the same.
    void zeroWidthEnds()
    {
        const QString line = PrintTitleLine("T", QString("P"), [](const QString &) { return 0; });
        QVERIFY(line.startsWith("T "));
        QVERIFY(line.endsWith("   P"));
    }
};

QTEST_GUILESS_MAIN(TestPrintTitle)
#include "tst_printtitle.moc"
