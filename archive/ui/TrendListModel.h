#pragma once
// The viewer's list as a model over the trend buffer: line j shows record
// j + 1 and is made only when a view asks for it, so a new sample costs the
// same whatever the number of records.
#include <QAbstractListModel>
#include <QStringList>

struct AppContext;

class TrendListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TrendListModel(AppContext &ctx, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Text of line j (from 0); empty outside the list.
    QString line(int j) const;
    int lineCount() const { return m_rows; }
    QStringList lines() const;

    // The whole list taken again from the trend.
    void reload();

private:
    AppContext &ctx;
    int m_rows = 0;
};
