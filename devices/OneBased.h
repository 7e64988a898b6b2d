#pragma once
// Arrays indexed from 1, as the channel, parameter and record numbers are.
// Layout is exactly T[N], so they can sit inside stored records.
#include <cstddef>

template <class T, int N>
struct OneBased {
    T e[N];

    static constexpr int size() { return N; }
    T &operator[](int i) { return e[i - 1]; }
    const T &operator[](int i) const { return e[i - 1]; }
    // True when i is a valid one-based index.
    static constexpr bool has(int i) { return i >= 1 && i <= N; }
    T *begin() { return e; }
    T *end() { return e + N; }
    const T *begin() const { return e; }
    const T *end() const { return e + N; }
};
