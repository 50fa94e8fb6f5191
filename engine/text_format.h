#pragma once
// Locale-independent number text and code-point-safe cutting. Every fixed-decimal text of the
// program goes through here: Qt's own formatting rounds halfway values away from zero and the C
// library follows the user's locale, while the program must round the exact binary value with
// ties to even and always write a decimal point.

#include <QString>
#include <QStringView>
#include <optional>

// v written with exactly `decimals` digits after the point, rounded on the exact value of the
// double (ties to even), e.g. fixed_decimal(1.25, 1) == "1.2".
QString fixed_decimal(double v, int decimals);

// The double nearest to v rounded to `decimals` decimals by the rule of fixed_decimal.
double round_decimals(double v, int decimals);

// Shortest decimal text that reads back as v ("0.35", "60", "12.3").
QString shortest_decimal(double v);

// Reads a plain ASCII decimal number ("12", "3.5", "-1e3") as a whole; none otherwise.
std::optional<double> parse_ascii_double(QStringView text);

// The first n characters (Unicode code points) of s; a surrogate pair is never cut in half.
QString left_chars(const QString& s, qsizetype n);
