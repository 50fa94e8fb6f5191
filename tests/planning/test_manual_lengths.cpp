// The manual field: how a typed piece length is read, whatever the user's locale.
#include "engine/text_format.h"
#include "planning/manual_lengths.h"

#include <QTest>
#include <clocale>
#include <cmath>
#include <limits>

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
// NaN is unequal even to itself, so number() has to test for it with std::isnan.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// Covers the field in three layers: single numbers, the stripping of blanks around them, and whole
// comma-separated lists. The number and list tests take their rows from the _data slots of the
// same name.
class TestManualLengths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { std::setlocale(LC_ALL, "de_DE.UTF-8"); }  // a decimal comma, if present
    void number_data();
    void number();
    void blanks();
    void lengths_data();
    void lengths();
};

// In rows where valid is false, the value is only a filler and is not compared.
void TestManualLengths::number_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    QTest::addRow("integer") << "10" << true << 10.0;
    // strtod under a decimal-comma locale would stop at the point and read 1, so the parser must
    // not depend on the C locale.
    QTest::addRow("fraction under a decimal-comma locale") << "1.5" << true << 1.5;
    QTest::addRow("leading point") << ".5" << true << 0.5;
    QTest::addRow("trailing point") << "5." << true << 5.0;
    QTest::addRow("exponent") << "1e2" << true << 100.0;
    QTest::addRow("negative exponent, capital E") << "1E-2" << true << 0.01;
    QTest::addRow("plus sign") << "+5" << true << 5.0;
    // A negative number is valid at this level; the sign is not judged here.
    QTest::addRow("minus sign") << "-5" << true << -5.0;
    QTest::addRow("negative zero") << "-0" << true << -0.0;
    QTest::addRow("ascii blanks around") << " \t10\r\n" << true << 10.0;
    QTest::addRow("ideographic space around") << "\u300010\u3000" << true << 10.0;
    QTest::addRow("no-break space and line separator") << "\u00a012\u2028" << true << 12.0;
    // The literal is split because a hex escape takes as many hex digits as follow: "\x1c7" would
    // be one character, not a separator and a 7.
    QTest::addRow("information separator U+001C") << "\x1c" "7" << true << 7.0;

    // An underscore is accepted only with a digit on both sides, in the whole part, the fraction
    // or the exponent. The rows marked false each break this on one side.
    QTest::addRow("underscore between digits") << "1_0" << true << 10.0;
    QTest::addRow("grouped thousands with fraction") << "1_000.2_5" << true << 1000.25;
    QTest::addRow("underscore in exponent") << "1e1_0" << true << 1e10;
    QTest::addRow("leading underscore") << "_1" << false << 0.0;
    QTest::addRow("trailing underscore") << "1_" << false << 0.0;
    QTest::addRow("double underscore") << "1__0" << false << 0.0;
    QTest::addRow("underscore before point") << "1_.5" << false << 0.0;
    QTest::addRow("underscore after point") << "1._5" << false << 0.0;
    QTest::addRow("underscore before exponent") << "1_e5" << false << 0.0;
    QTest::addRow("underscore after sign") << "+_1" << false << 0.0;

    // The names inf, infinity and nan are read in any mix of cases and with a sign, but only as
    // complete words: "infinit" and "inf_" fail.
    QTest::addRow("inf") << "inf" << true << inf;
    QTest::addRow("INF") << "INF" << true << inf;
    QTest::addRow("Infinity") << "Infinity" << true << inf;
    QTest::addRow("+iNfInItY") << "+iNfInItY" << true << inf;
    QTest::addRow("-inf") << "-inf" << true << -inf;
    QTest::addRow("nan") << "nan" << true << not_a_number;
    QTest::addRow("-NaN") << "-NaN" << true << not_a_number;
    QTest::addRow("infinit") << "infinit" << false << 0.0;
    QTest::addRow("nan with payload") << "nan(1)" << false << 0.0;
    QTest::addRow("infinity with underscore") << "inf_" << false << 0.0;
    // Overflow gives a signed infinity and underflow gives zero. Neither makes the text invalid,
    // so a caller may receive a value that is not finite.
    QTest::addRow("too large is infinite") << "1e500" << true << inf;
    QTest::addRow("too large negative") << "-12.5e400" << true << -inf;
    QTest::addRow("too small is zero") << "1e-500" << true << 0.0;
    // The exponent alone is within the range of a double's smallest values, but the digits bring
    // the number down to 1e-326, which rounds to zero.
    QTest::addRow("many digits, small exponent") << "0.000001e-320" << true << 0.0;

    // Decimal digits of other scripts count by their value and may be mixed within one number.
    QTest::addRow("full-width digits") << "\uff11\uff10" << true << 10.0;
    QTest::addRow("arabic-indic digits with point") << "\u0663.\u0665" << true << 3.5;
    QTest::addRow("mixed scripts") << "1\u0660" << true << 10.0;
    QTest::addRow("full-width digits with underscore") << "\uff11_\uff10" << true << 10.0;
    // This digit takes two UTF-16 units, so reading the string unit by unit would miss it.
    QTest::addRow("mathematical bold digit (outside the BMP)") << "\U0001D7CF" << true << 1.0;
    // Characters that merely stand for a number, such as a superscript, a circled digit or an
    // ideograph, are not decimal digits and are refused.
    QTest::addRow("superscript two") << "\u00b2" << false << 0.0;
    QTest::addRow("circled one") << "\u2460" << false << 0.0;
    QTest::addRow("ideograph one") << "\u4e00" << false << 0.0;
    // Only digits may come from other scripts; the point and the sign must be ASCII.
    QTest::addRow("full-width point") << "1\uff0e5" << false << 0.0;
    QTest::addRow("full-width minus") << "\uff0d5" << false << 0.0;
    QTest::addRow("full-width comma inside") << "10\uff0c20" << false << 0.0;

    QTest::addRow("empty") << "" << false << 0.0;
    QTest::addRow("blank") << " \u3000" << false << 0.0;
    // At least one digit is needed before the exponent, and another after the "e" if there is one.
    QTest::addRow("point alone") << "." << false << 0.0;
    QTest::addRow("exponent alone") << "e5" << false << 0.0;
    QTest::addRow("exponent without digits") << "1e" << false << 0.0;
    QTest::addRow("exponent sign without digits") << "1e+" << false << 0.0;
    QTest::addRow("two signs") << "+-5" << false << 0.0;
    QTest::addRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::addRow("hours and minutes") << "1:30" << false << 0.0;
    QTest::addRow("unit") << "10s" << false << 0.0;
    // Blanks are dropped at the ends only; inside a number they make it invalid rather than join
    // its digits.
    QTest::addRow("blank inside") << "1 0" << false << 0.0;
    QTest::addRow("ideographic space inside") << "1\u30000" << false << 0.0;
    // A comma is never a decimal sign here: in a list, "1,5" means the two lengths 1 and 5.
    QTest::addRow("decimal comma") << "1,5" << false << 0.0;
}

void TestManualLengths::number()
{
    QFETCH(QString, token);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const std::optional<double> got = parse_manual_number(token);
    QCOMPARE(got.has_value(), valid);
    // Dereferencing an empty optional is undefined, so invalid rows stop here.
    if (!valid)
        return;
    if (std::isnan(value))
        QVERIFY(std::isnan(*got));
    else
        QCOMPARE(shortest_decimal(*got), shortest_decimal(value));  // exact, sign of zero included
}

void TestManualLengths::blanks()
{
    // Blanks of several kinds go from both ends, while the comma and the digits between them stay.
    QCOMPARE(strip_blanks(u"\u3000\u00a0 10,20 \u2029\u205f"), QString("10,20"));
    QCOMPARE(strip_blanks(u"\u200b10"), QString("\u200b10"));  // a zero-width space is no blank
    // A text of blanks alone becomes empty; QCOMPARE treats a null and an empty QString as equal.
    QCOMPARE(strip_blanks(u"\u3000"), QString());
}

// The result is empty both for a field with nothing in it and for one with a bad token, so a
// caller cannot tell the two apart from the list alone.
void TestManualLengths::lengths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("expected");

    QTest::addRow("three lengths") << "10,30,60" << QList<double>{10, 30, 60};
    QTest::addRow("order kept, repeats allowed") << "60,10,10" << QList<double>{60, 10, 10};
    // A token of blanks is skipped, unlike a bad one, which discards the whole list.
    QTest::addRow("blank token dropped") << "10, ,30" << QList<double>{10, 30};
    QTest::addRow("blanks around everything") << "\u3000 10 ,\u300030\u3000" << QList<double>{10, 30};
    QTest::addRow("trailing comma") << "10,30," << QList<double>{10, 30};
    // Range checks are not made while parsing, so code using the list must expect zero and
    // negative lengths.
    QTest::addRow("zero and negative kept for the planner") << "0,-5" << QList<double>{0, -5};
    QTest::addRow("empty") << "" << QList<double>{};
    QTest::addRow("blanks only") << " \u3000\t" << QList<double>{};
    QTest::addRow("commas only") << ",," << QList<double>{};
    // Without an ASCII comma the text is a single token, and that token is no valid number.
    QTest::addRow("full-width comma is no separator") << "10\uff0c30" << QList<double>{};
    QTest::addRow("blank is no separator") << "10 30" << QList<double>{};
    // 1:30 is not a number, so the valid 10 and 20 before it are discarded too, instead of
    // returning a partial list.
    QTest::addRow("one bad token empties everything") << "10,20,1:30" << QList<double>{};
}

void TestManualLengths::lengths()
{
    QFETCH(QString, text);
    QFETCH(QList<double>, expected);
    QCOMPARE(parse_manual_lengths(text), expected);
}

// Uses a QCoreApplication without a GUI; the moc include has to follow because the class with
// Q_OBJECT lives in this .cpp.
QTEST_GUILESS_MAIN(TestManualLengths)
#include "test_manual_lengths.moc"
