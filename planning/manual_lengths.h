#pragma once
// The manual field of the "manual" mode: a comma-separated list of piece lengths in seconds.
//
// A length is read like a number typed by a person anywhere in the world, not like a C number:
// surrounding Unicode blanks (the ideographic space U+3000 included) are ignored, underscores may
// group digits ("1_000"), infinity and not-a-number are spelled out in any letter case, and the
// decimal digits of every script count ("１０" is 10). Hexadecimal, "1:30", units such as "10s"
// and the full-width comma are not numbers. The reading never depends on the user's locale.

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// True for the characters the manual field treats as blank: ASCII tab, line feed, vertical tab,
// form feed, carriage return, the separators U+001C..U+001F, the space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_blank_char(char32_t c);

// text without its leading and trailing blanks.
QString strip_blanks(QStringView text);

// One length as a whole: optional sign, digits with an optional fraction and exponent
// (".5", "5.", "1e2"), underscores only between two digits, or inf / infinity / nan in any case.
// A value too large for a double is infinite, one too small is zero. None when the token is not
// a number.
std::optional<double> parse_manual_number(QStringView token);

// The lengths of the field in the order typed. Empty tokens (",,", "10, ,30") are dropped. The
// result is empty when there is nothing to plan from: an empty or blank text, a text of
// separators only, or a single token that is not a number.
QList<double> parse_manual_lengths(const QString& text);
