// Choosing between stream copy and re-encoding per file, and snapping plans onto keyframes.
#include "engine/keyframes.h"
#include "plan_text.h"
#include "planning/keyframe_snap.h"

#include <QTest>
#include <clocale>

namespace {

// The "duration" plan of a 100 s file in 30 s pieces.
const SegmentPlan thirty_of_hundred{body(0, 30), body(30, 60), body(60, 90), body(90, 100)};
// The "equal" plan of a 100 s file in 4 parts.
const SegmentPlan quarters_of_hundred{body(0, 25), body(25, 50), body(50, 75), body(75, 100)};

// Tail that follows the reason in expected notes where snapping was refused and the file falls
// back to re-encoding.
const QString accurate_suffix = " ⇒ 改用「精确切割（重编码）」，稍慢但切点百分百准。";

// A keyframe listing that counts how often it is asked.
struct Lister {
    // Ascending, as the expected results assume; each call of the lister hands out a copy.
    QList<double> keyframes;
    // Lets a test prove that the listing was asked for exactly once, or not at all.
    int calls = 0;
    // The returned function holds a pointer to this Lister, so the Lister must outlive it. Copies
    // of the function still count into the same field.
    std::function<QList<double>()> fn()
    {
        return [this] {
            ++calls;
            return keyframes;
        };
    }
};

}  // namespace

// Each slot ending in _data fills a table, and the slot of the same name without that ending runs
// once per row. Column names and types must match the QFETCH lines exactly, or the row fails at
// run time.
class TestKeyframeSnap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other slots. The expected notes write numbers such as 2.0 with a point,
    // so formatting that followed the C locale would break them here. Where the German locale is
    // not installed, setlocale changes nothing and the tests still run.
    void initTestCase() { std::setlocale(LC_ALL, "de_DE.UTF-8"); }
    void nearest_keyframe_data();
    void nearest_keyframe();
    void decision_data();
    void decision();
    void last_pair_too_short();
    void listed_near_the_cuts();
    void modes_without_snapping_data();
    void modes_without_snapping();
    void listing_error();
};

// The lists are ascending and none is empty. A time outside the listed range takes the first or
// last keyframe, so 0.5 against {2, 4} gives 2.
void TestKeyframeSnap::nearest_keyframe_data()
{
    QTest::addColumn<QList<double>>("keyframes");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("expected");
    // Both keyframes are exactly 0.5 s away from 15.
    QTest::addRow("tie goes to the earlier") << QList<double>{14.5, 15.5} << 15.0 << 14.5;
    QTest::addRow("closer later one") << QList<double>{14.5, 15.4} << 15.0 << 15.4;
    QTest::addRow("exact hit") << QList<double>{0, 15, 30} << 15.0 << 15.0;
    QTest::addRow("before the first") << QList<double>{2, 4} << 0.5 << 2.0;
    QTest::addRow("after the last") << QList<double>{2, 4} << 99.0 << 4.0;
    QTest::addRow("single keyframe") << QList<double>{7} << 1.0 << 7.0;
}

void TestKeyframeSnap::nearest_keyframe()
{
    QFETCH(QList<double>, keyframes);
    QFETCH(double, t);
    QFETCH(double, expected);
    // The result is meant to be one of the listed values, so the relative tolerance QCOMPARE
    // allows for doubles cannot hide a wrong choice: the candidates lie far apart.
    QCOMPARE(nearest(keyframes, t), expected);
}

// plan_duration is the planned piece length against which snapped pieces are measured. Where
// snapping is refused, the expected plan is the input plan, fast is false and the note gives the
// reason.
void TestKeyframeSnap::decision_data()
{
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<SegmentPlan>("plan");
    QTest::addColumn<double>("plan_duration");
    QTest::addColumn<QList<double>>("keyframes");
    QTest::addColumn<SegmentPlan>("expected");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QStringList>("notes");

    using M = SplitMode;
    // The cuts at 30, 60 and 90 already lie on keyframes: the plan stays the same, yet the note is
    // still written.
    QTest::addRow("keyframes every 2 s")
        << M::duration << thirty_of_hundred << 30.0 << every(2, 0, 98) << thirty_of_hundred << true
        << QStringList{"切点已吸附到关键帧：4 段，首尾相接不重复（关键帧间隔 2.0~2.0 秒）"};
    // 30 goes to 28 rather than 35, 60 to 63 rather than 56, and 90 to 91. Each new bound ends one
    // piece and starts the next, so nothing is lost or repeated.
    QTest::addRow("keyframes every 7 s")
        << M::duration << thirty_of_hundred << 30.0 << every(7, 0, 98)
        << SegmentPlan{body(0, 28), body(28, 63), body(63, 91), body(91, 100)} << true
        << QStringList{"切点已吸附到关键帧：4 段，首尾相接不重复（关键帧间隔 7.0~7.0 秒）"};
    // 30 moves to 29, while 60 and 90 both land on 72 and become one cut. The middle piece of 43 s
    // passes because it is within 1.5 times 30, which is 45 s.
    QTest::addRow("two bounds merged into one")
        << M::duration << thirty_of_hundred << 30.0 << QList<double>{0, 29, 72}
        << SegmentPlan{body(0, 29), body(29, 72), body(72, 100)} << true
        << QStringList{"切点已吸附到关键帧：3 段，首尾相接不重复（关键帧间隔 29.0~43.0 秒，合并 1 处）"};
    // The three cuts fall on 50, so the first piece would last 50 s, over the limit of 45 s. The
    // whole snap is dropped, not just the long piece.
    QTest::addRow("snapped piece too long")
        << M::duration << thirty_of_hundred << 30.0 << QList<double>{0, 50} << thirty_of_hundred
        << false
        << QStringList{"关键帧间隔过大（吸附后某段 50.0s，计划 30.0s）" + accurate_suffix};
    // The cuts would collapse onto the start of the file, leaving nothing to cut at.
    QTest::addRow("only a keyframe at 0")
        << M::duration << thirty_of_hundred << 30.0 << QList<double>{0} << thirty_of_hundred
        << false << QStringList{"关键帧太少，无法吸附" + accurate_suffix};
    // 20 is nearer to 29.98 and 40 nearer to 30.02, by 9.98 s against 10.02 s each. Of the two
    // close bounds the earlier one stays. The gaps of 29.98 and 0.04 s are rounded to 30.0 and 0.0
    // in the note.
    QTest::addRow("bounds 0.04 s apart merged")
        << M::duration << SegmentPlan{body(0, 20), body(20, 40), body(40, 60)} << 20.0
        << QList<double>{0, 29.98, 30.02} << SegmentPlan{body(0, 29.98), body(29.98, 60)} << true
        << QStringList{"切点已吸附到关键帧：2 段，首尾相接不重复（关键帧间隔 0.0~30.0 秒，合并 1 处）"};
    // A lone keyframe is enough when it is not at 0. The three cuts meet on 40, which counts as
    // two merges; with no pair of keyframes to measure, the interval reads 0.0.
    QTest::addRow("one keyframe, not at 0")
        << M::duration << thirty_of_hundred << 30.0 << QList<double>{40}
        << SegmentPlan{body(0, 40), body(40, 100)} << true
        << QStringList{"切点已吸附到关键帧：2 段，首尾相接不重复（关键帧间隔 0.0~0.0 秒，合并 2 处）"};
    // An empty listing is not treated like a sparse one: the plan stays, stream copy stays on and
    // no note is given.
    QTest::addRow("no keyframes") << M::duration << thirty_of_hundred << 30.0 << QList<double>{}
                                  << thirty_of_hundred << true << QStringList{};
    // With no inner cut there is nothing to snap, so even a full listing leaves neither a change
    // nor a note.
    QTest::addRow("single piece") << M::duration << SegmentPlan{body(0, 20)} << 30.0
                                  << every(2, 0, 18) << SegmentPlan{body(0, 20)} << true
                                  << QStringList{};

    // p = 25: every piece but the last must be 12.5 to 37.5 s long, both ends included.
    QTest::addRow("equal: pieces of exactly 0.5 p and 1.5 p pass")
        << M::equal << quarters_of_hundred << 25.0 << QList<double>{0, 12.5, 50, 62.5}
        << SegmentPlan{body(0, 12.5), body(12.5, 50), body(50, 62.5), body(62.5, 100)} << true
        << QStringList{"切点已吸附到关键帧：4 段，首尾相接不重复（关键帧间隔 12.5~37.5 秒）"};
    // 25 is 13 s from 12 and 15 s from 40, so the first piece becomes 12 s, just under 12.5. A
    // piece that is too short gets the same wording as one that is too long.
    QTest::addRow("equal: piece under 0.5 p")
        << M::equal << quarters_of_hundred << 25.0 << QList<double>{0, 12, 40, 75}
        << quarters_of_hundred << false
        << QStringList{"关键帧间隔过大（吸附后某段 12.0s，计划 25.0s）" + accurate_suffix};
    // 75 merges into 50, leaving a last piece of 50 s. That is over 37.5 s but accepted, since the
    // last piece is exempt from the limits.
    QTest::addRow("equal: last piece may be any length")
        << M::equal << quarters_of_hundred << 25.0 << QList<double>{0, 25, 50}
        << SegmentPlan{body(0, 25), body(25, 50), body(50, 100)} << true
        << QStringList{"切点已吸附到关键帧：3 段，首尾相接不重复（关键帧间隔 25.0~25.0 秒，合并 1 处）"};
}

void TestKeyframeSnap::decision()
{
    QFETCH(SplitMode, mode);
    QFETCH(SegmentPlan, plan);
    QFETCH(double, plan_duration);
    QFETCH(QList<double>, keyframes);
    QFETCH(SegmentPlan, expected);
    QFETCH(bool, fast);
    QFETCH(QStringList, notes);

    Lister lister{keyframes};
    // The three flags are is_audio, fast_mode and has_trim: an untrimmed video in fast mode, the
    // one case in which keyframes are listed.
    const KeyframeDecision d =
        apply_keyframe_snap(plan, mode, plan_duration, false, true, false, lister.fn());
    QCOMPARE(plan_text(d.plan), plan_text(expected));
    QCOMPARE(d.fast, fast);
    QCOMPARE(d.notes, notes);
    // Holds for each row, including those where the plan is kept or has a single piece.
    QCOMPARE(lister.calls, 1);
}

// When the last bound lands within 0.05 s of the end, that stretch is dropped and too few pieces
// remain.
void TestKeyframeSnap::last_pair_too_short()
{
    // The cut at 30 moves to 30.98, which leaves 0.02 s before the end at 31. Without that stretch
    // only one piece is left, which is no split.
    const SegmentPlan plan{body(0, 30), body(30, 31)};
    const SnapResult snap = snap_segments_to_keyframes(plan, QList<double>{0, 30.98}, 30);
    QVERIFY(!snap.plan);
    QCOMPARE(snap.note, QString("吸附后段数过少"));

    // The same input through the full decision: the bare reason gains the suffix, and the original
    // two pieces come back for re-encoding.
    Lister lister{{0, 30.98}};
    const KeyframeDecision d =
        apply_keyframe_snap(plan, SplitMode::duration, 30, false, true, false, lister.fn());
    QCOMPARE(plan_text(d.plan), plan_text(plan));
    QVERIFY(!d.fast);
    QCOMPARE(d.notes, QStringList{"吸附后段数过少" + accurate_suffix});
}

// Keyframes listed only around the cuts snap the plan as the whole listing does; the note's
// intervals are those between keyframes listed together (2 s and 3 s, not the gaps between
// the stretches).
void TestKeyframeSnap::listed_near_the_cuts()
{
    KeyframeListing near;
    // Ascending across the stretches, with each time inside one of them. The cuts choose 30, then
    // 59 over 62, then 89 over 92.
    near.times = {28, 30, 33, 59, 62, 89, 92};
    near.stretches = {{27.5, 34}, {58.5, 64}, {88, 94}};
    // Holds the same seven times plus 0, 2, 45, 75 and 98, none of them nearer to a cut, so the
    // plans must agree. Its widest gap, from 2 to 28, gives the 26.0 in the second note.
    const QList<double> whole{0, 2, 28, 30, 33, 45, 59, 62, 75, 89, 92, 98};
    const SnapResult from_near = snap_segments_to_keyframes(thirty_of_hundred, near, 30);
    const SnapResult from_whole = snap_segments_to_keyframes(thirty_of_hundred, whole, 30);
    // Both plans are optional and are dereferenced below, so this check has to come first.
    QVERIFY(from_near.plan && from_whole.plan);
    QCOMPARE(plan_text(*from_near.plan), plan_text(*from_whole.plan));
    QCOMPARE(plan_text(*from_near.plan), plan_text({body(0, 30), body(30, 59), body(59, 89), body(89, 100)}));
    QCOMPARE(from_near.note, QString("切点已吸附到关键帧：4 段，首尾相接不重复（关键帧间隔 2.0~3.0 秒）"));
    QCOMPARE(from_whole.note, QString("切点已吸附到关键帧：4 段，首尾相接不重复（关键帧间隔 2.0~26.0 秒）"));
}

void TestKeyframeSnap::modes_without_snapping_data()
{
    QTest::addColumn<SplitMode>("mode");
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<bool>("fast_mode");
    QTest::addColumn<bool>("has_trim");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QStringList>("notes");

    using M = SplitMode;
    // Expected only when a scene split of a video overrides a request for fast mode; if accurate
    // cutting was chosen anyway, there is nothing to report.
    const QStringList scene_note{
        "关键帧分段改用「精确切割（重编码）」——切点落在画面变化处，流拷贝会在段首重复上一段画面。"};
    // For audio the result simply follows fast_mode, in scene mode too.
    QTest::addRow("audio, fast") << M::duration << true << true << false << true << QStringList{};
    QTest::addRow("audio, accurate") << M::equal << true << false << false << false << QStringList{};
    QTest::addRow("audio, scene, fast") << M::scene << true << true << false << true << QStringList{};
    QTest::addRow("video, accurate") << M::duration << false << false << false << false
                                     << QStringList{};
    // A trimmed plan keeps stream copy but is not snapped, and no note says so.
    QTest::addRow("duration, trimmed") << M::duration << false << true << true << true
                                       << QStringList{};
    QTest::addRow("equal, trimmed") << M::equal << false << true << true << true << QStringList{};
    QTest::addRow("scene, fast") << M::scene << false << true << false << false << scene_note;
    QTest::addRow("scene, fast, trimmed") << M::scene << false << true << true << false << scene_note;
    QTest::addRow("scene, accurate") << M::scene << false << false << false << false
                                     << QStringList{};
    // Manual and size plans stay fast with their cuts where they were planned.
    QTest::addRow("manual, fast") << M::manual << false << true << false << true << QStringList{};
    QTest::addRow("size, fast, trimmed") << M::size << false << true << true << true
                                         << QStringList{};
}

// Outside untrimmed "duration" and "equal" plans of a video in fast mode, nothing is listed and
// the plan stays as it is.
void TestKeyframeSnap::modes_without_snapping()
{
    QFETCH(SplitMode, mode);
    QFETCH(bool, is_audio);
    QFETCH(bool, fast_mode);
    QFETCH(bool, has_trim);
    QFETCH(bool, fast);
    QFETCH(QStringList, notes);

    // These keyframes would move the cuts to 28, 63 and 91, so an unwanted snap would show in the
    // plan as well as in the call count.
    Lister lister{every(7, 0, 98)};
    const KeyframeDecision d = apply_keyframe_snap(thirty_of_hundred, mode, 30, is_audio, fast_mode,
                                                   has_trim, lister.fn());
    QCOMPARE(plan_text(d.plan), plan_text(thirty_of_hundred));
    QCOMPARE(d.fast, fast);
    QCOMPARE(d.notes, notes);
    QCOMPARE(lister.calls, 0);
}

// A listing that fails turns the file to accurate cutting; the note keeps the first 60
// characters of the error, never half a character.
void TestKeyframeSnap::listing_error()
{
    // The emoji is the 60th character but takes two UTF-16 units, at indexes 59 and 60. Keeping 60
    // QString units would split it, so the limit has to count whole characters.
    const QString message = QString(59, 'a') + "😀" + "bcdef";
    // The lambda only throws, so its return type is spelled out; otherwise it would be deduced as
    // void and not fit the expected function type.
    const KeyframeDecision d = apply_keyframe_snap(
        thirty_of_hundred, SplitMode::equal, 25, false, true, false,
        [&]() -> QList<double> { throw KeyframeListingError(message.toStdString()); });
    QCOMPARE(plan_text(d.plan), plan_text(thirty_of_hundred));
    QVERIFY(!d.fast);
    QCOMPARE(d.notes, QStringList{"关键帧探测异常（" + QString(59, 'a')
                                  + "😀）⇒ 改用「精确切割（重编码）」保证切点准确。"});

    // A plain std::runtime_error is handled like KeyframeListingError, here in duration mode, and
    // a message under 60 characters appears whole.
    const KeyframeDecision short_error = apply_keyframe_snap(
        thirty_of_hundred, SplitMode::duration, 30, false, true, false,
        []() -> QList<double> { throw std::runtime_error("pts_time:abc 不是数字"); });
    QVERIFY(!short_error.fast);
    QCOMPARE(short_error.notes,
             QStringList{"关键帧探测异常（pts_time:abc 不是数字）⇒ 改用「精确切割（重编码）」保证切点准确。"});
}

// Runs the slots with a QCoreApplication and no GUI. The moc include below is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestKeyframeSnap)
#include "test_keyframe_snap.moc"
