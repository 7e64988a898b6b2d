#include "link/ValueText.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "devices/NumberText.h"

namespace {

constexpr int FieldWidth = 10;
constexpr int SignificantDigits = 9;   // enough to tell any two floats apart

QString padded(const std::string &s)
{
    const QString t = QString::fromLatin1(s.data(), qsizetype(s.size()));
    return t.rightJustified(FieldWidth, QLatin1Char(' '));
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
    if (ax >= 1e36)   // as "%.*E"; no float this large is a tie at 9 digits
        return padded(ExponentText(v, std::min(d, SignificantDigits - 1)));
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
    // Halves away from zero on the exact expansion of |x|.
    std::string s = FixedText(ax, carried);
    if (d > carried)
        s += std::string(size_t(d - carried), '0');
    if (d > 0 && carried == 0)
        s.insert(s.size() - size_t(d), 1, '.');
    const bool allZero = s.find_first_not_of("0.") == std::string::npos;
    if (std::signbit(v) && !allZero)
        s.insert(s.begin(), '-');
    return padded(s);
}
