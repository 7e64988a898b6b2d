#include "link/ValueText.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int FieldWidth = 10;
constexpr int SignificantDigits = 9;   // enough to tell any two floats apart

QString padded(const std::string &s)
{
    const QString t = QString::fromLatin1(s.data(), qsizetype(s.size()));
    return t.rightJustified(FieldWidth, QLatin1Char(' '));
}

// Exact decimal expansion of |x| rounded half away from zero to `decimals`.
std::string fixed(double ax, int decimals)
{
    // A float's exact expansion has at most 149 fractional digits.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.160f", ax);
    std::string s(buf);
    const size_t dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    const bool roundUp = frac[size_t(decimals)] >= '5';
    frac.resize(size_t(decimals));
    std::string digits = intPart + frac;
    if (roundUp) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[size_t(i)] == '9') {
                digits[size_t(i)] = '0';
            } else {
                ++digits[size_t(i)];
                break;
            }
        }
        if (i < 0) {
            digits.insert(digits.begin(), '1');
        }
    }
    const size_t intLen = digits.size() - size_t(decimals);
    std::string out = digits.substr(0, intLen);
    if (decimals > 0)
        out += '.' + digits.substr(intLen);
    return out;
}

} // namespace

QString ValueText(float x, int d)
{
    if (std::isnan(x))
        return padded("Nan");
    if (std::isinf(x))
        return padded(x > 0 ? "+Inf" : "-Inf");
    if (d < 0)
        d = 0;
    const double v = x;
    const double ax = std::fabs(v);
    if (ax >= 1e36) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*E", d < SignificantDigits - 1 ? d : SignificantDigits - 1, v);
        return padded(buf);
    }
    // Digits after the point that the value still carries.
    int carried = d;
    if (ax > 0) {
        const int exp10 = int(std::floor(std::log10(ax)));
        carried = SignificantDigits - 1 - exp10;
        if (carried < 0)
            carried = 0;
        if (carried > d)
            carried = d;
    }
    std::string s = fixed(ax, carried);
    if (d > carried)
        s += std::string(size_t(d - carried), '0');
    if (d > 0 && carried == 0)
        s.insert(s.size() - size_t(d), ".");
    const bool allZero = s.find_first_not_of("0.") == std::string::npos;
    if (std::signbit(v) && !allZero)
        s.insert(s.begin(), '-');
    return padded(s);
}
