#pragma once
// string[N]: one length byte (0..N) and N code page 1251 bytes. Bytes after the
// text are not significant but are kept, since records are stored byte for byte.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <int N>
struct ShortString {
    uint8_t len;
    char ch[N];

    static constexpr int capacity() { return N; }

    // Keeps the first N bytes of a longer text.
    void assign(std::string_view s)
    {
        const size_t n = s.size() < size_t(N) ? s.size() : size_t(N);
        if (n > 0)   // an empty view may have no data at all
            std::memcpy(ch, s.data(), n);
        len = uint8_t(n);
    }
    ShortString &operator=(std::string_view s)
    {
        assign(s);
        return *this;
    }
    // A length byte above N (from a damaged file) is read as N.
    int length() const { return len > N ? N : len; }
    std::string_view view() const { return std::string_view(ch, size_t(length())); }
    std::string str() const { return std::string(view()); }
    bool operator==(std::string_view s) const { return view() == s; }
};
