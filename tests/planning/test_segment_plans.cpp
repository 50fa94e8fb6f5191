// Plans for every mode, and the reason shown when a file gets no plan.
#include "plan_text.h"
#include "planning/segment_plans.h"

#include <QTest>
#include <clocale>
#include <limits>

namespace {

// The base of the builders below. Fields not set here or by a builder keep the defaults of
// SplitParams, so a changed default can change what a row tests.
SplitParams with_trims(double head, double tail)
{
    SplitParams p;
    p.trim_head = head;
    p.trim_tail = tail;
    return p;
}

SplitParams duration_params(double length, double head = 0, double tail = 0)
{
    SplitParams p = with_trims(head, tail);
    p.segment_duration = length;
    return p;
}

SplitParams equal_params(int parts, double head = 0, double tail = 0)
{
    SplitParams p = with_trims(head, tail);
    p.parts = parts;
    return p;
}

// A megabyte is 1024 * 1024 bytes in these rows: 524288000 bytes are 500 MB. A file_size of 0
// stands for an unknown size.
SplitParams size_params(double megabytes, qint64 file_size, double head = 0, double tail = 0)
{
    SplitParams p = with_trims(head, tail);
    p.segment_size = megabytes;
    p.file_size = file_size;
    return p;
}

// The text goes in unparsed, so the rows also cover how the list is read. Its numbers are piece
// lengths, not positions in the file.
SplitParams manual_params(const QString& text, double head = 0, double tail = 0)
{
    SplitParams p = with_trims(head, tail);
    p.timestamps = text;
    return p;
}

// Whole multiples of 100 are exact in a double, so neighbouring pieces share the very same
// boundary.
SegmentPlan hundred_seconds_each(int count)
{
    SegmentPlan plan;
    for (int i = 0; i < count; ++i)
        plan << body(i * 100.0, (i + 1) * 100.0);
    return plan;
}

}  // namespace

// Each _data slot feeds the slot of the same name without the suffix, one run per row. Rows with
// an empty plan in calculate and scene have counterparts in reason, which checks the message for
// that case.
class TestSegmentPlans : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // German writes a decimal comma, so C number functions that follow the locale would read or
    // print 61,2 for 61.2; the rows expect points. Where this locale is not installed, the call
    // changes nothing and the tests run under the one already set.
    void initTestCase() { std::setlocale(LC_ALL, "de_DE.UTF-8"); }
    void calculate_data();
    void calculate();
    void scene_data();
    void scene();
    void reason_data();
    void reason();
    void size_plan_with_many_pieces();
};

void TestSegmentPlans::calculate_data()
{
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<double>("duration");
    QTest::addColumn<qint64>("bitrate");
    QTest::addColumn<SplitParams>("params");
    QTest::addColumn<SegmentPlan>("expected");

    using M = SplitMode;
    QTest::addRow("duration: remainder is the last piece")
        << M::duration << 125.5 << qint64(0) << duration_params(60)
        << SegmentPlan{body(0, 60), body(60, 120), body(120, 125.5)};
    // Lengths count from the end of the head: cuts fall at 5 + 40 = 45 and 85, and the last body
    // piece takes the 5.3 s left before the tail.
    QTest::addRow("duration: with trims, tail starts at D - TT")
        << M::duration << 100.3 << qint64(0) << duration_params(40, 5, 10)
        << SegmentPlan{head(0, 5), body(5, 45), body(45, 85), body(85, 100.3 - 10),
                       tail(100.3 - 10, 100.3)};
    // Sound a few milliseconds past the last picture makes no piece of its own: it could hold
    // no picture. Nor does a remainder shorter than one picture; a longer one does.
    QTest::addRow("duration: remainder under 0.05 s joins the piece before")
        << M::duration << 60.02 << qint64(0) << duration_params(30)
        << SegmentPlan{body(0, 30), body(30, 60.02)};
    // A picture of 0.1 s raises the limit for a remainder above 0.05 s: the 0.08 s left after 60 s
    // would be a piece by the lower limit, but here it joins the one before.
    SplitParams ten_fps = duration_params(30);
    ten_fps.frame_seconds = 0.1;
    QTest::addRow("duration: remainder under one picture joins the piece before")
        << M::duration << 60.08 << qint64(0) << ten_fps << SegmentPlan{body(0, 30), body(30, 60.08)};
    // The limit itself is long enough: 0.1 s left at 0.1 s a picture makes a piece.
    QTest::addRow("duration: remainder of one picture kept")
        << M::duration << 60.1 << qint64(0) << ten_fps
        << SegmentPlan{body(0, 30), body(30, 60), body(60, 60.1)};
    // The remainder is measured up to the tail, 60.03 - 60 = 0.03 s. The end is written as a
    // subtraction because 70.03 - 10 and 60.03 may differ in their last bits.
    QTest::addRow("duration: short remainder before the tail joins the piece before")
        << M::duration << 70.03 << qint64(0) << duration_params(30, 0, 10)
        << SegmentPlan{body(0, 30), body(30, 70.03 - 10), tail(70.03 - 10, 70.03)};
    // There is no piece before it to join, so 0.03 s is kept despite the limit.
    QTest::addRow("duration: one short piece stays")
        << M::duration << 0.03 << qint64(0) << duration_params(30) << SegmentPlan{body(0, 0.03)};
    // A length of 0 would never move a cut forward, so no body is planned and the stretch from 10
    // to 90 s is in no piece.
    QTest::addRow("duration: length 0 leaves head and tail")
        << M::duration << 100.0 << qint64(0) << duration_params(0, 10, 10)
        << SegmentPlan{head(0, 10), tail(90, 100)};
    QTest::addRow("duration: negative trims count as none")
        << M::duration << 50.0 << qint64(0) << duration_params(30, -5, -1)
        << SegmentPlan{body(0, 30), body(30, 50)};
    // 30 + 20 uses up all 50 s. The head then covers the whole file instead of ending at 30, and
    // there is neither body nor tail.
    QTest::addRow("duration: trims reach the duration")
        << M::duration << 50.0 << qint64(0) << duration_params(30, 30, 20)
        << SegmentPlan{head(0, 50)};

    QTest::addRow("equal: 3 parts with trims")
        << M::equal << 100.0 << qint64(0) << equal_params(3, 10, 10)
        << SegmentPlan{head(0, 10), body(10, 10 + 80.0 / 3), body(10 + 80.0 / 3, 10 + 160.0 / 3),
                       body(10 + 160.0 / 3, 90), tail(90, 100)};
    // Each boundary is index * 0.1. Adding 0.1 ten times ends at 0.9999999999999999 instead of 1,
    // while 3 * 0.1 is not quite the literal 0.3, hence the products written out here.
    QTest::addRow("equal: boundaries from the index, not by adding")
        << M::equal << 1.0 << qint64(0) << equal_params(10)
        << SegmentPlan{body(0, 0.1), body(0.1, 0.2), body(0.2, 3 * 0.1), body(3 * 0.1, 0.4),
                       body(0.4, 0.5), body(0.5, 6 * 0.1), body(6 * 0.1, 7 * 0.1),
                       body(7 * 0.1, 0.8), body(0.8, 0.9), body(0.9, 1)};
    QTest::addRow("equal: fewer than 2 parts means 2")
        << M::equal << 10.0 << qint64(0) << equal_params(1)
        << SegmentPlan{body(0, 5), body(5, 10)};
    QTest::addRow("equal: trims reach the duration")
        << M::equal << 50.0 << qint64(0) << equal_params(3, 30, 20) << SegmentPlan{head(0, 50)};

    // 500 MB in pieces of 50 MB makes 10 pieces, each 1000 / 10 = 100 s long.
    QTest::addRow("size: from the file size")
        << M::size << 1000.0 << qint64(0) << size_params(50, 524288000) << hundred_seconds_each(10);
    // By this bitrate a piece would last about 419 s, so ten pieces show that the file size was
    // used.
    QTest::addRow("size: file size wins over the bitrate")
        << M::size << 1000.0 << qint64(999999) << size_params(50, 524288000)
        << hundred_seconds_each(10);
    // 50 MB are 419430400 bits, which at 4194304 bits a second last 100 s.
    QTest::addRow("size: from the bitrate when the size is unknown")
        << M::size << 1000.0 << qint64(4194304) << size_params(50, 0) << hundred_seconds_each(10);
    QTest::addRow("size: 0 MB counts as 100")
        << M::size << 1000.0 << qint64(0) << size_params(0, 524288000)
        << SegmentPlan{body(0, 200), body(200, 400), body(400, 600), body(600, 800),
                       body(800, 1000)};
    QTest::addRow("size: no size, no bitrate") << M::size << 100.0 << qint64(0)
                                               << size_params(50, 0) << SegmentPlan{};
    // Without a size or a bitrate no piece length can be worked out, but the trims do not depend
    // on it and are still planned.
    QTest::addRow("size: no size, no bitrate, trims")
        << M::size << 100.0 << qint64(0) << size_params(50, 0, 10, 10)
        << SegmentPlan{head(0, 10), tail(90, 100)};
    // The trims are judged before the missing size matters: the result is a head over the whole
    // file, not an empty plan.
    QTest::addRow("size: trims reach the duration")
        << M::size << 50.0 << qint64(0) << size_params(50, 0, 30, 20) << SegmentPlan{head(0, 50)};

    // The lengths add up to cuts at 10, 40 and 100 s; the 100 s after the last one become a piece
    // of their own.
    QTest::addRow("manual: rest of the file is the last piece")
        << M::manual << 200.0 << qint64(0) << manual_params("10,30,60")
        << SegmentPlan{body(0, 10), body(10, 40), body(40, 100), body(100, 200)};
    QTest::addRow("manual: rest under 0.05 s joins the last piece")
        << M::manual << 40.04 << qint64(0) << manual_params("10,30")
        << SegmentPlan{body(0, 10), body(10, 40.04)};
    QTest::addRow("manual: lengths past the end are cut")
        << M::manual << 50.0 << qint64(0) << manual_params("10,30,60")
        << SegmentPlan{body(0, 10), body(10, 40), body(40, 50)};
    // Lengths start after the head, 5 + 10 = 15 and 15 + 20 = 35, and the rest stops at the tail,
    // at 95 s.
    QTest::addRow("manual: with trims")
        << M::manual << 100.0 << qint64(0) << manual_params("10,20", 5, 5)
        << SegmentPlan{head(0, 5), body(5, 15), body(15, 35), body(35, 95), tail(95, 100)};
    // Unlike the other modes, manual keeps both trims when they overlap. The tail would start at
    // 50 s, inside the head, so it starts at 60 and lasts 40 s instead of 50.
    QTest::addRow("manual: trims overlap, tail shorter than set")
        << M::manual << 100.0 << qint64(0) << manual_params("10,20", 60, 50)
        << SegmentPlan{head(0, 60), tail(60, 100)};
    // With nothing left after the head, manual mode gives no plan at all, where duration, equal
    // and size give one head; reason_data has the message for it.
    QTest::addRow("manual: head trim reaches the duration")
        << M::manual << 100.0 << qint64(0) << manual_params("10", 100) << SegmentPlan{};
    // Skipped lengths are valid numbers, so the plan is not refused: the rest of the file is then
    // all of it.
    QTest::addRow("manual: zero and negative lengths skipped")
        << M::manual << 100.0 << qint64(0) << manual_params("0,-5") << SegmentPlan{body(0, 100)};
    // nan adds no piece, 10 ends at 10 s, and inf is cut at the start of the tail, 95 s, which
    // leaves nothing for the 20.
    QTest::addRow("manual: not-a-number skipped, infinity runs to the end")
        << M::manual << 100.0 << qint64(0) << manual_params("nan,10,inf,20", 0, 5)
        << SegmentPlan{body(0, 10), body(10, 95), tail(95, 100)};
    // Since these are lengths, they are neither sorted nor merged: 30, 10 and 10 end at 30, 40 and
    // 50 s.
    QTest::addRow("manual: unsorted and repeated lengths")
        << M::manual << 100.0 << qint64(0) << manual_params("30,10,10")
        << SegmentPlan{body(0, 30), body(30, 40), body(40, 50), body(50, 100)};
    QTest::addRow("manual: blank token dropped")
        << M::manual << 100.0 << qint64(0) << manual_params("10, ,30")
        << SegmentPlan{body(0, 10), body(10, 40), body(40, 100)};
    // The escapes are the full-width digits 1 and 0 and the ideographic space: both digits are
    // read as 10 and the blanks around a number are dropped.
    QTest::addRow("manual: full-width digits and blanks")
        << M::manual << 100.0 << qint64(0) << manual_params("\u3000\uff11\uff10,\u300030\u3000")
        << SegmentPlan{body(0, 10), body(10, 40), body(40, 100)};
    // Full-width digits are accepted but the full-width comma does not separate, so the whole text
    // is one unreadable token.
    QTest::addRow("manual: full-width comma") << M::manual << 100.0 << qint64(0)
                                              << manual_params("10\uff0c30") << SegmentPlan{};
    QTest::addRow("manual: blank between numbers") << M::manual << 100.0 << qint64(0)
                                                   << manual_params("10 30") << SegmentPlan{};
    QTest::addRow("manual: 1:30") << M::manual << 100.0 << qint64(0) << manual_params("1:30")
                                  << SegmentPlan{};
    // One unreadable token refuses the whole list, including the good lengths before it, rather
    // than cutting at a part of what was typed.
    QTest::addRow("manual: bad token after good ones")
        << M::manual << 100.0 << qint64(0) << manual_params("10,20,abc") << SegmentPlan{};
    QTest::addRow("manual: blanks only") << M::manual << 100.0 << qint64(0)
                                         << manual_params(" \u3000 ") << SegmentPlan{};
    // A list with no number in it gives an empty plan, unlike the list of skipped numbers above,
    // which gives the whole file.
    QTest::addRow("manual: commas only") << M::manual << 100.0 << qint64(0) << manual_params(",,")
                                         << SegmentPlan{};
}

void TestSegmentPlans::calculate()
{
    QFETCH(SplitMode, mode);
    QFETCH(double, duration);
    QFETCH(qint64, bitrate);
    QFETCH(SplitParams, params);
    QFETCH(SegmentPlan, expected);
    // Both sides are compared as text from plan_text, so a row checks what that text shows of a
    // plan.
    QCOMPARE(plan_text(calculate_segments(mode, duration, bitrate, params)), plan_text(expected));
}

void TestSegmentPlans::scene_data()
{
    QTest::addColumn<QList<double>>("cuts");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("trim_head");
    QTest::addColumn<double>("trim_tail");
    QTest::addColumn<SegmentPlan>("expected");

    // 5 lies inside the head and 88.2 inside the tail, which starts at 100 - 15 = 85, so just the
    // two cuts between them divide the body.
    QTest::addRow("cuts inside and outside the trims")
        << QList<double>{5, 12.3, 45.8, 88.2} << 100.0 << 10.0 << 15.0
        << SegmentPlan{head(0, 10), body(10, 12.3), body(12.3, 45.8), body(45.8, 85),
                       tail(85, 100)};
    QTest::addRow("no trims") << QList<double>{12.3, 45.8} << 100.0 << 0.0 << 0.0
                              << SegmentPlan{body(0, 12.3), body(12.3, 45.8), body(45.8, 100)};
    // The 0.03 s from 10 to 10.03 is left out, not joined to a neighbour as in duration mode, so
    // the pieces here have a gap.
    QTest::addRow("stretch under 0.05 s belongs to no piece")
        << QList<double>{10.03} << 100.0 << 10.0 << 0.0
        << SegmentPlan{head(0, 10), body(10.03, 100)};
    QTest::addRow("dropped stretch still counts for the tail label")
        << QList<double>{89.97} << 100.0 << 0.0 << 10.0
        << SegmentPlan{body(0, 89.97), tail(90, 100)};
    // The body starts at 0.03, not at 0, and does not take over the label of the dropped head.
    QTest::addRow("head under 0.05 s dropped, next piece is body")
        << QList<double>{50} << 100.0 << 0.03 << 0.0 << SegmentPlan{body(0.03, 50), body(50, 100)};
    // Rounding makes 45.804 equal to 45.8 and 12.296 equal to 12.3, so each pair becomes one cut.
    // The duration is rounded too, which puts the end at 100, just past 99.999.
    QTest::addRow("unsorted, repeated, rounded to hundredths")
        << QList<double>{45.804, 12.3, 45.8, 12.296} << 99.999 << 0.0 << 0.0
        << SegmentPlan{body(0, 12.3), body(12.3, 45.8), body(45.8, 100)};
    // Both values are exact in binary and so true ties: 12.125 goes down to 12.12 and 12.375 up to
    // 12.38. Rounding halves up would give 12.13.
    QTest::addRow("half a hundredth rounds to even")
        << QList<double>{12.125, 12.375} << 20.0 << 0.0 << 0.0
        << SegmentPlan{body(0, 12.12), body(12.12, 12.38), body(12.38, 20)};
    QTest::addRow("cuts on the trims have no effect")
        << QList<double>{10, 90} << 100.0 << 10.0 << 10.0
        << SegmentPlan{head(0, 10), body(10, 90), tail(90, 100)};
    QTest::addRow("negative trims count as none")
        << QList<double>{50} << 100.0 << -3.0 << -3.0 << SegmentPlan{body(0, 50), body(50, 100)};
    // Comparisons with a NaN are false, so it has no place in a sorted list; the valid cut beside
    // it must still count.
    QTest::addRow("not-a-number cut ignored")
        << QList<double>{std::numeric_limits<double>::quiet_NaN(), 50} << 100.0 << 0.0 << 0.0
        << SegmentPlan{body(0, 50), body(50, 100)};
    QTest::addRow("trims reach the duration")
        << QList<double>{20} << 50.0 << 30.0 << 20.0 << SegmentPlan{head(0, 50)};
    // The stretches last 0.01, 0.01 and 0.02 s, all under the limit, so the plan is empty.
    QTest::addRow("too short to keep anything")
        << QList<double>{0.01, 0.02} << 0.04 << 0.0 << 0.0 << SegmentPlan{};
}

void TestSegmentPlans::scene()
{
    QFETCH(QList<double>, cuts);
    QFETCH(double, duration);
    QFETCH(double, trim_head);
    QFETCH(double, trim_tail);
    QFETCH(SegmentPlan, expected);
    QCOMPARE(plan_text(build_scene_segments(cuts, duration, trim_head, trim_tail)),
             plan_text(expected));
}

// Three cases have a message of their own: blank manual text, size mode without size or bitrate,
// and scene mode. The other rows get the general one with the duration to one decimal, the mode
// name and the bitrate.
void TestSegmentPlans::reason_data()
{
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<SplitParams>("params");
    QTest::addColumn<double>("duration");
    QTest::addColumn<qint64>("bitrate");
    QTest::addColumn<QString>("reason");

    const QString empty_manual = "「手动时间点」是空的，请填写切点（例如 10,30,60）";
    QTest::addRow("manual empty") << SplitMode::manual << manual_params("") << 100.0 << qint64(0)
                                  << empty_manual;
    QTest::addRow("manual blanks") << SplitMode::manual << manual_params(" \u3000\t") << 100.0
                                   << qint64(0) << empty_manual;
    // Commas are not blank, so this text does not count as empty and gets the general message.
    QTest::addRow("manual commas only")
        << SplitMode::manual << manual_params(",,") << 100.0 << qint64(0)
        << "参数不合理（时长 100.0 秒，模式 manual，码率 0）";
    // 61.25 is an exact tie and rounds to the even digit, 61.2.
    QTest::addRow("manual full-width comma")
        << SplitMode::manual << manual_params("10\uff0c30") << 61.25 << qint64(1500000)
        << "参数不合理（时长 61.2 秒，模式 manual，码率 1500000）";
    QTest::addRow("manual head trim reaches the duration")
        << SplitMode::manual << manual_params("10", 100) << 100.0 << qint64(0)
        << "参数不合理（时长 100.0 秒，模式 manual，码率 0）";
    QTest::addRow("size without size or bitrate")
        << SplitMode::size << size_params(50, 0) << 100.0 << qint64(0)
        << "读不到这个文件的码率，无法按大小切；请改用「按时长」或「等分」";
    // A known bitrate rules out the bitrate message even though the size is 0. The double nearest
    // to 0.35 lies just below it, hence 0.3.
    QTest::addRow("size with a bitrate")
        << SplitMode::size << size_params(50, 0) << 0.35 << qint64(800000)
        << "参数不合理（时长 0.3 秒，模式 size，码率 800000）";
    QTest::addRow("scene") << SplitMode::scene << SplitParams{} << 0.04 << qint64(0)
                           << "没有检测到切点，请先点「检测场景切点」";
    QTest::addRow("duration") << SplitMode::duration << duration_params(0) << 0.25
                              << qint64(128000) << "参数不合理（时长 0.2 秒，模式 duration，码率 128000）";
}

void TestSegmentPlans::reason()
{
    QFETCH(SplitMode, mode);
    QFETCH(SplitParams, params);
    QFETCH(double, duration);
    QFETCH(qint64, bitrate);
    QFETCH(QString, reason);
    // The order here is mode, params, duration, bitrate, while calculate_segments takes params
    // last. Duration and bitrate convert to each other silently, so swapping them would still
    // compile.
    QCOMPARE(explain_no_segments(mode, params, duration, bitrate), reason);
}

// 1 MB pieces of a 20 GB file: 20480 pieces, planned without any step that grows with the square
// of their number.
void TestSegmentPlans::size_plan_with_many_pieces()
{
    // Starting from a qint64 keeps the product in 64 bits; 21474836480 does not fit in a 32-bit
    // int.
    const qint64 twenty_gb = qint64(20) * 1024 * 1024 * 1024;
    // Each piece lasts 1000 / 20480 = 0.048828125 s. That is under 0.05 s, yet all the pieces are
    // expected: the limit for remainders must not merge pieces of the planned size.
    const SegmentPlan plan = calculate_segments(SplitMode::size, 1000.0, 0, size_params(1, twenty_gb));
    QCOMPARE(plan.size(), 20480);
    QCOMPARE(plan_text({plan.first(), plan.at(1)}), plan_text({body(0, 0.048828125),
                                                               body(0.048828125, 0.09765625)}));
    QCOMPARE(plan_text({plan.last()}), plan_text({body(999.951171875, 1000)}));
    // Each piece must start where the one before ends, so no stretch is lost or repeated. QCOMPARE
    // allows doubles a tiny relative difference.
    for (qsizetype i = 1; i < plan.size(); ++i)
        QCOMPARE(plan.at(i).start, plan.at(i - 1).end);
}

// The tests need no window, so this main creates just a core application and runs without a
// display.
QTEST_GUILESS_MAIN(TestSegmentPlans)
#include "test_segment_plans.moc"
