/*
 * Maintains the per-pixel columns as new points arrive. reset starts an empty, valid set at a
 * sequence number. append gives each point the next sequence number and passes it to add, and
 * invalidate clears everything and marks the set stale.
 */
#include "trend/CurveColumns.h"

void CurveColumns::invalidate()
{
    m_valid = false;
    m_columns.clear();
    m_suffixFrom = m_suffixEnd = -1;
}

void CurveColumns::reset(long long begin, double eps)
{
    m_columns.clear();
    m_eps = eps;
    m_begin = m_end = begin;
    m_dropped = 0;
    m_suffixFrom = m_suffixEnd = -1;
    m_valid = true;
}

void CurveColumns::append(double key, double value, const StartOf &startOf)
{
    if (!m_valid)
        return;
    add(key, value, m_end, startOf);
    ++m_end;
}

void CurveColumns::add(double key, double value, long long seq, const StartOf &startOf)
{
    // A key below the last column's start plus eps widens that column; otherwise the point opens a
    // new column at startOf(key).
    if (!m_columns.empty() && key < m_columns.back().start + m_eps) {
        Column &c = m_columns.back();
        ++c.count;
        c.take(value, seq);
        return;
    }
    Column c;
    c.first = seq;
    c.count = 1;
    c.start = startOf(key);
    c.min = c.max = value;
    c.minAt = c.maxAt = seq;
    m_columns.push_back(c);
}
