#pragma once
// The viewer's list as a model over the trend buffer: line j shows record
// j + 1 with the text the buffer keeps for it, turned into a QString only when
// a view asks for it, so a new sample costs the same whatever the number of
// records.
#include <QAbstractListModel>
#include <QStringList>

#include "trend/TrendBuffer.h"

struct Instrument;

class TrendListModel : public QAbstractListModel, public TrendListener {
    Q_OBJECT
public:
    TrendListModel(TrendBuffer &trend, const Instrument &inst, QObject *parent = nullptr);
    ~TrendListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Text of line j (from 0); empty outside the list.
    QString line(int j) const;
    int lineCount() const { return m_rows; }

    // The whole list taken again from the trend.
    void reload();

    void trendReset() override { reload(); }
    void trendAppended(int first, int count) override;
    void trendDroppedOldest(int count) override;
    void trendRemoved(int r) override;
    void trendLinesChanged() override;

signals:
    // The whole list was emptied and filled again (a table read, the trend
    // emptied, or a recorder sample turning every line into a table line):
    // a list box rebuilt that way has no selection and shows its first line.
    void rebuilt();

private:
    TrendBuffer &trend;
    const Instrument &inst;
    int m_rows = 0;   // lines the views know of
};
