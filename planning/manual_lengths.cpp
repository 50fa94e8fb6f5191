/*
 * Turns typed text into piece lengths by narrowing it in stages. The field is split at ASCII
 * commas, and each token that isn't blank is stripped, mapped to plain ASCII, freed of its
 * grouping underscores and checked against the number grammar before std::from_chars converts it.
 * A stage that can't accept its input returns none, which ends the reading of the whole field. No
 * state that changes is kept between calls, and the sign and range of a length aren't judged here.
 */
#include "planning/manual_lengths.h"

#include <QChar>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

// The blanks listed here all lie at or below U+FFFF. strip_blanks walks back from the end one
// UTF-16 unit at a time and would miss a blank above that.
bool is_blank_char(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20))
        return true;
    if (c < 0x80)
        return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028
           || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Code point at i, and how many UTF-16 units it takes. A lone surrogate is returned as itself.
char32_t code_point_at(QStringView s, qsizetype i, qsizetype* units)
{
    const QChar c = s.at(i);
    // The bounds test comes before the look at the next unit, so a high surrogate at the very end
    // of the text is returned alone.
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

// The token with every blank turned into an ASCII space and every decimal digit of another script
// into its ASCII digit. None when it holds any other character outside ASCII.
std::optional<std::string> to_ascii(QStringView token)
{
    std::string out;
    out.reserve(static_cast<size_t>(token.size()));
    for (qsizetype i = 0; i < token.size();) {
        qsizetype units = 1;
        const char32_t c = code_point_at(token, i, &units);
        i += units;
        if (c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (is_blank_char(c)) {
            // Keeping the blank as a space makes "1 0" fail the grammar later; dropping it would
            // turn the token into 10.
            out.push_back(' ');
        } else if (QChar::category(c) == QChar::Number_DecimalDigit && QChar::digitValue(c) >= 0
                   && QChar::digitValue(c) <= 9) {
            out.push_back(static_cast<char>('0' + QChar::digitValue(c)));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// b must be given in lower case, since only a is folded: "INF" matches "inf", but a capital in b
// could match nothing.
bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i])
            return false;
    }
    return true;
}

// Removes the underscores that group digits; none when one stands anywhere but between two
// digits.
std::optional<std::string> drop_underscores(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    // prev holds the last character read, underscores included, so "1__0" fails at the second
    // underscore and "1_.5" at the point, while "1_000" gives "1000".
    char prev = '\0';
    for (const char c : s) {
        if (c == '_') {
            if (!is_digit(prev))
                return std::nullopt;
        } else {
            if (prev == '_' && !is_digit(c))
                return std::nullopt;
            out.push_back(c);
        }
        prev = c;
    }
    if (prev == '_')
        return std::nullopt;
    return out;
}

// Decimal order of magnitude of the number digits[.fraction]e<exponent>, used only to tell an
// overflow from an underflow.
bool is_overflow(std::string_view mantissa, std::string_view exponent)
{
    long long exp = 0;
    size_t e = 0;
    bool negative_exp = false;
    if (e < exponent.size() && (exponent[e] == '+' || exponent[e] == '-'))
        negative_exp = exponent[e++] == '-';
    for (; e < exponent.size(); ++e) {
        exp = exp * 10 + (exponent[e] - '0');
        // Stopping here keeps a long run of exponent digits from overflowing exp.
        if (exp > 1'000'000'000LL)
            break;
    }
    if (negative_exp)
        exp = -exp;

    const size_t point = mantissa.find('.');
    const std::string_view int_part = mantissa.substr(0, point);
    const std::string_view frac_part =
        point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    const size_t first_int = int_part.find_first_not_of('0');
    // order is the power of ten of the first nonzero digit: 2 for "123.4", -3 for "0.00123".
    long long order = 0;
    if (first_int != std::string_view::npos) {
        order = static_cast<long long>(int_part.size() - first_int) - 1;
    } else {
        const size_t first_frac = frac_part.find_first_not_of('0');
        if (first_frac == std::string_view::npos)
            return false;
        order = -static_cast<long long>(first_frac) - 1;
    }
    // "1e400" gives 0 + 400 and counts as an overflow; "1e-400" gives -400 and doesn't.
    return order + exp > 0;
}

}  // namespace

QString strip_blanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        qsizetype units = 1;
        const char32_t c = code_point_at(text, begin, &units);
        if (!is_blank_char(c))
            break;
        begin += units;
    }
    // Every blank is a single UTF-16 unit, so the end can be walked unit by unit.
    while (end > begin && is_blank_char(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin).toString();
}

std::optional<double> parse_manual_number(QStringView token)
{
    // Blanks around the number are allowed; inside it they become spaces, which no number holds.
    const std::optional<std::string> ascii = to_ascii(strip_blanks(token));
    if (!ascii)
        return std::nullopt;
    const std::optional<std::string> plain = drop_underscores(*ascii);
    if (!plain || plain->empty())
        return std::nullopt;

    std::string_view s = *plain;
    bool negative = false;
    // The sign is taken off here because std::from_chars accepts no leading plus. A second sign,
    // as in "+-5", then fails below for want of a digit.
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equals_ignoring_case(s, "nan"))
        return negative ? -std::numeric_limits<double>::quiet_NaN()
                        : std::numeric_limits<double>::quiet_NaN();

    // digits [. digits] with at least one digit, then an optional exponent with at least one digit.
    size_t i = 0;
    // digits counts both sides of the point together, so "5." and ".5" pass while "." alone fails.
    size_t digits = 0;
    while (i < s.size() && is_digit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    const size_t mantissa_end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++exp_digits;
        if (exp_digits == 0)
            return std::nullopt;
    }
    // Anything left over, such as the s in "10s" or the colon in "1:30", makes the token no
    // number.
    if (i != s.size())
        return std::nullopt;

    double value = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (res.ptr != s.data() + s.size())
        return std::nullopt;
    // std::from_chars leaves value untouched when the result is out of range and doesn't say which
    // limit was passed, so the text itself is examined. "-1e400" ends as minus infinity.
    if (res.ec == std::errc::result_out_of_range) {
        const std::string_view exponent =
            mantissa_end < s.size() ? s.substr(mantissa_end + 1) : std::string_view();
        value = is_overflow(s.substr(0, mantissa_end), exponent)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return sign * value;
}

QList<double> parse_manual_lengths(const QString& text)
{
    QList<double> lengths;
    const QString field = strip_blanks(text);
    if (field.isEmpty())
        return lengths;
    const QStringList tokens = field.split(QLatin1Char(','));
    for (const QString& raw : tokens) {
        const QString token = strip_blanks(raw);
        if (token.isEmpty())
            continue;
        const std::optional<double> value = parse_manual_number(token);
        // One unreadable token discards the lengths already collected: "10,x,30" gives an empty
        // list, while the blank token in "10, ,30" is merely skipped.
        if (!value)
            return {};
        lengths.append(*value);
    }
    return lengths;
}
