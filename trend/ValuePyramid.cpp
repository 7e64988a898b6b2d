/*
 * Keeps the blocks in step as points are added at the end or dropped from the front; once
 * invalidated, both do nothing until build runs again.
 */
#include "trend/ValuePyramid.h"

void ValuePyramid::invalidate()
{
    m_valid = false;
    for (Level &level : m_levels) {
        level.blocks.clear();
        level.base = 0;
    }
}

void ValuePyramid::append(double value)
{
    if (!m_valid)
        return;
    const long long seq = m_end++;
    for (int k = 0; k < Levels; ++k) {
        Level &level = m_levels[size_t(k)];
        // Block number at level k; at level 0, sequence 37 falls in block 2 (37 >> 4).
        const long long b = seq >> (Bits * (k + 1));
        if (level.blocks.empty())
            level.base = b;
        if (b == level.base + (long long)level.blocks.size())
            level.blocks.emplace_back();
        level.blocks.back().take(value, seq);
    }
}

void ValuePyramid::dropFirst()
{
    if (!m_valid)
        return;
    ++m_dropped;   // now the sequence number of the first point
    for (int k = 0; k < Levels; ++k) {
        Level &level = m_levels[size_t(k)];
        const int shift = Bits * (k + 1);
        // A block goes only when all its points are dropped: level 0's block 0 (points 0 to 15)
        // goes when m_dropped reaches 16.
        while (!level.blocks.empty() && ((level.base + 1) << shift) <= m_dropped) {
            level.blocks.pop_front();
            ++level.base;
        }
    }
}
