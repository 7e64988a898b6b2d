#include "archive/ui/TrendListModel.h"

#include "app/AppContext.h"

TrendListModel::TrendListModel(AppContext &c, QObject *parent) : QAbstractListModel(parent), ctx(c) {}

int TrendListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant TrendListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return line(index.row());
}

QString TrendListModel::line(int j) const
{
    if (j < 0 || j >= m_rows)
        return QString();
    return QString();
}

QStringList TrendListModel::lines() const
{
    QStringList out;
    out.reserve(m_rows);
    for (int j = 0; j < m_rows; ++j)
        out << line(j);
    return out;
}

void TrendListModel::reload()
{
    beginResetModel();
    m_rows = 0;
    endResetModel();
}
