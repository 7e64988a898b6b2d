/*
 * Checks ShortString: assignment keeps only as many leading characters as it has room for and sets
 * len to match, and an oversized len byte reads back as the capacity.
 */
#include <QtTest>

#include "devices/ChannelSet.h"

class TestChannelSet : public QObject {
    Q_OBJECT
private slots:
    void shortStringKeepsFirstCharacters()
    {
        ShortString<14> s{};
        s = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        QCOMPARE(int(s.len), 14);
        QCOMPARE(QByteArray(s.view().data(), int(s.view().size())), QByteArray("ABCDEFGHIJKLMN"));
    }
    void damagedLengthByteReadsAsCapacity()
    {
        ShortString<5> s{};
        s.len = 200;
        QCOMPARE(s.length(), 5);
    }
};

QTEST_APPLESS_MAIN(TestChannelSet)
#include "tst_channelset.moc"
