/*
 * Acts as a Qt list model over the trend buffer, with one row per line the buffer reports. m_rows
 * holds the count the views were last told, and each trend callback compares it with lineCount.
 * When the change matches the expected one, the views get a precise insert or removal. When it
 * does not, they get a full reset. Row text is built in data, only for the rows a view asks for.
 */
#include "archive/ui/TrendListModel.h"

#include "devices/Cp1251.h"
#include "devices/Instrument.h"
#include "trend/TableFile.h"

TrendListModel::TrendListModel(TrendBuffer &trend, const Instrument &inst, QObject *parent)
    : QAbstractListModel(parent), trend(trend), inst(inst)
{
    m_rows = trend.lineCount();
    // Registers for trend callbacks; the destructor unregisters, so the trend never calls a
    // destroyed model.
    trend.addListener(this);
}

TrendListModel::~TrendListModel() { trend.removeListener(this); }

// A flat list: only the invisible root has children.
int TrendListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant TrendListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return line(index.row());
}

QString TrendListModel::line(int j) const
{
    // Checked against m_rows rather than the trend, so the bound always matches what the views
    // were told.
    if (j < 0 || j >= m_rows)
        return QString();
    return Cp1251ToQString(ViewerLine(trend, j, inst));
}

void TrendListModel::reload()
{
    beginResetModel();
    m_rows = trend.lineCount();
    endResetModel();
    emit rebuilt();
}

void TrendListModel::trendAppended(int first, int count)
{
    // New records' lines go at the end, unless an extra line stands there.
    const int rows = trend.lineCount();
    // first is 1-based. With m_rows 100 and one record appended, first must be 101 and rows 101;
    // any other value resets the list.
    if (count <= 0 || trend.HasExtraLine || rows != m_rows + count || first - 1 != m_rows) {
        reload();
        return;
    }
    // Inserts rows 100..100 in that example.
    beginInsertRows(QModelIndex(), m_rows, m_rows + count - 1);
    m_rows = rows;
    endInsertRows();
    // The recorder's sample: the list counts as emptied and filled again.
    if (trend.recorderLines())
        emit rebuilt();
}

void TrendListModel::trendDroppedOldest(int count)
{
    const int rows = trend.lineCount();
    // With m_rows 100 and count 1, the trend must now hold 99 lines; rows 0..0 are then removed.
    if (count <= 0 || count > m_rows || rows != m_rows - count) {
        reload();
        return;
    }
    beginRemoveRows(QModelIndex(), 0, count - 1);
    m_rows = rows;
    endRemoveRows();
}

void TrendListModel::trendRemoved(int r)
{
    const int rows = trend.lineCount();
    // r is the 1-based record, so record 5 is row 4.
    if (r < 1 || r > m_rows || rows != m_rows - 1) {
        reload();
        return;
    }
    beginRemoveRows(QModelIndex(), r - 1, r - 1);
    m_rows = rows;
    endRemoveRows();
}

void TrendListModel::trendLinesChanged()
{
    const int rows = trend.lineCount();
    // A grown count cannot be placed, so it resets; the reset covers every row, hence the early
    // return.
    if (rows < m_rows) {
        // The extra line at the end went.
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    } else if (rows > m_rows) {
        reload();
        return;
    }
    // Every remaining line may have new text, so every row is reported changed.
    if (m_rows > 0)
        emit dataChanged(index(0), index(m_rows - 1), {Qt::DisplayRole});
}
