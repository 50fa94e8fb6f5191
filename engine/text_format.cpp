/*
 * Converts numbers through std::to_chars and std::from_chars, which ignore the locale, and cuts
 * text by code points. Failed conversions give an empty string, none, or in round_decimals the
 * value unchanged.
 */
#include "engine/text_format.h"

#include <charconv>
#include <cmath>
#include <string>

QString fixed_decimal(double v, int decimals)
{
    // The largest double has 309 integer digits, so 400 leaves room for a sign, a point and 89
    // decimals.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return QString();
    return QString::fromLatin1(buf, res.ptr - buf);
}

double round_decimals(double v, int decimals)
{
    if (!std::isfinite(v))
        return v;
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return v;
    double out = v;
    std::from_chars(buf, res.ptr, out);
    return out;
}

QString shortest_decimal(double v)
{
    char buf[64];
    // Without a format argument the shorter notation wins, so 100000 becomes "1e+05".
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    if (res.ec != std::errc())
        return QString();
    return QString::fromLatin1(buf, res.ptr - buf);
}

std::optional<double> parse_ascii_double(QStringView text)
{
    const std::string s = text.toString().toStdString();
    if (s.empty())
        return std::nullopt;
    double out = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars accepts a minus sign but no leading plus.
    if (*first == '+')
        ++first;
    const auto res = std::from_chars(first, last, out);
    // Trailing text refuses the whole input: "12s" gives none, not 12.
    if (res.ec != std::errc() || res.ptr != last)
        return std::nullopt;
    return out;
}

QString left_chars(const QString& s, qsizetype n)
{
    qsizetype units = 0;
    qsizetype chars = 0;
    // units counts UTF-16 units and chars code points; an unpaired surrogate counts as one
    // character.
    while (units < s.size() && chars < n) {
        units += (s.at(units).isHighSurrogate() && units + 1 < s.size()
                  && s.at(units + 1).isLowSurrogate())
                     ? 2
                     : 1;
        ++chars;
    }
    return s.left(units);
}
