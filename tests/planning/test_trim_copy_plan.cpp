// The trimmed plan whose body pieces may be stream-copied: exact head and tail, inner cuts on
// keyframes, refused with a reason when the keyframes do not fit.
#include "plan_text.h"
#include "engine/keyframe_windows.h"
#include "planning/keyframe_snap.h"
#include "planning/trim_copy_plan.h"

#include <QTest>
#include <clocale>

namespace {

// "equal", D = 100 s, 3 parts, head 5 s, tail 5 s.
const SegmentPlan equal_trimmed{head(0, 5), body(5, 35), body(35, 65), body(65, 95),
                                tail(95, 100)};

// The keyframes a listing in windows around the plan's query times would find, as the engine
// lists them: from the keyframe before each window's start to its end. None when they do not
// settle every query (the whole file is listed then).
std::optional<KeyframeListing> listed_near(const SegmentPlan& plan, const QList<double>& keyframes)
{
    // The upper_bound search below needs ascending times, while one row hands in unsorted
    // keyframes with a repeat, so the search and the loop run over the listing's times and not
    // over the raw argument.
    const KeyframeListing whole(keyframes);
    KeyframeListing near;
    const QList<double> queries = keyframe_query_times(plan, true);
    for (const double q : queries) {
        // Clamped so that a query close to the start of the file does not ask for a negative time.
        const double from = std::max(0.0, q - WINDOW_BEFORE_CUT);
        const double to = q + WINDOW_AFTER_CUT;
        // Seeking lands on the keyframe at or before the window's start.
        const auto after_from = std::upper_bound(whole.times.cbegin(), whole.times.cend(), from);
        // upper_bound gives the first keyframe later than `from`, so a keyframe exactly at `from`
        // is itself the landing point. With none at or before it there is nothing to step back to,
        // and the window starts at `from`.
        const double landing = after_from == whole.times.cbegin() ? from : *(after_from - 1);
        KeyframeListing window;
        for (const double k : whole.times) {
            if (k >= landing && k < to)
                window.times << k;
        }
        // Must come before the stretch is built, which takes the first time of the list.
        if (window.times.isEmpty())
            continue;
        // The stretch states where the window's keyframes are known to be complete. It starts at
        // the first one found, or at the default start when the window begins at 0 s, and stops
        // 0.5 s short of the window's end, though keyframes in that last half second stay in the
        // times.
        window.stretches = {{from > 0 ? window.times.first() : KeyframeStretch().from, to - 0.5}};
        near.merge(window);
    }
    // Asked only after all windows are merged, so a query may also be settled by what a
    // neighbouring window found.
    if (near.times.size() < 2
        || !std::all_of(queries.cbegin(), queries.cend(), [&](double q) { return near.settles(q); }))
        return std::nullopt;
    return near;
}

// A plan made from keyframes listed near its cuts is the one the whole listing gives.
void check_windows_agree(const SegmentPlan& plan, const QList<double>& keyframes, double max_shift,
                         const TrimCopyResult& whole)
{
    const std::optional<KeyframeListing> near = listed_near(plan, keyframes);
    // A row whose windows settle too little is passed over without a comparison; a row with the
    // single keyframe 0, for instance, always ends here.
    if (!near)
        return;
    const TrimCopyResult r = prepare_trim_copy_plan(plan, near->times, max_shift);
    QCOMPARE(r.usable, whole.usable);
    // A missing plan is compared as an empty string, so a plan present on one side only does not
    // have to be dereferenced.
    QCOMPARE(r.plan ? plan_text(*r.plan) : QString(), whole.plan ? plan_text(*whole.plan) : QString());
    QCOMPARE(r.note, whole.note);
}

}  // namespace

// Qt Test runs usable() and refused() once for each row of the matching _data() slot. Both check
// the result from the full keyframe list first, then pass it to check_windows_agree() as the
// reference for the windowed one.
class TestTrimCopyPlan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // German uses a decimal comma, while the expected notes have a point ("5.0 秒"), so number
    // formatting that followed the C locale would fail the rows. Where this locale is not
    // installed, setlocale changes nothing and the rows run under the current one.
    void initTestCase() { std::setlocale(LC_ALL, "de_DE.UTF-8"); }
    void usable_data();
    void usable();
    void refused_data();
    void refused();
};

void TestTrimCopyPlan::usable_data()
{
    QTest::addColumn<SegmentPlan>("plan");
    QTest::addColumn<QList<double>>("keyframes");
    QTest::addColumn<double>("max_shift");
    QTest::addColumn<SegmentPlan>("expected");
    QTest::addColumn<QString>("note");

    // The cuts at 35 and 65 s lie midway between two keyframes and take the earlier one, 34 and
    // 64. The head cut stays at 5 s, a full second from 4 and 6, so the piece after it is
    // re-encoded. Lengths 29, 30 and 31 s against a planned 30 give the deviation of 1.0; the
    // tolerance is 5 percent of 30.
    QTest::addRow("keyframes every 2 s")
        << equal_trimmed << every(2, 0, 98) << 1.0
        << SegmentPlan{head(0, 5), body_re(5, 34), body(34, 64), body(64, 95), tail(95, 100)}
        << "【测试版提速 v3.2】正文共 3 段：2 段直接搬数据（秒级），1 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 5.0 秒、片尾 5.0 秒）。正文段长最大偏差 1.0 秒（容差 1.5 秒）";
    // Only the tail trimmed: whether the first body piece is copied depends on a keyframe at 0 s.
    QTest::addRow("tail only")
        << SegmentPlan{body(0, 95.0 / 3), body(95.0 / 3, 190.0 / 3), body(190.0 / 3, 95), tail(95, 100)}
        << every(2, 0, 98) << 1.0 << SegmentPlan{body(0, 32), body(32, 64), body(64, 95), tail(95, 100)}
        << "【测试版提速 v3.2】正文共 3 段：3 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 无、片尾 5.0 秒）。正文段长最大偏差 0.7 秒（容差 1.6 秒）";
    QTest::addRow("keyframes every second")
        << equal_trimmed << every(1, 0, 99) << 1.0 << equal_trimmed
        << "【测试版提速 v3.2】正文共 3 段：3 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 5.0 秒、片尾 5.0 秒）。正文段长最大偏差 0.0 秒（容差 1.5 秒）";
    // The copied pieces start exactly on the keyframes, so their times are kept as listed.
    QTest::addRow("keyframes kept exact, sorted, repeats removed")
        << equal_trimmed << QList<double>{98, 64.0004, 5.0004, 0, 34.0001, 34.0001} << 1.0
        << SegmentPlan{head(0, 5), body(5, 34.0001), body(34.0001, 64.0004), body(64.0004, 95),
                       tail(95, 100)}
        << "【测试版提速 v3.2】正文共 3 段：3 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 5.0 秒、片尾 5.0 秒）。正文段长最大偏差 1.0 秒（容差 1.5 秒）";
    // The near keyframe only decides that the first piece can be copied; the piece still starts at
    // 5 in the plan, not at 4.96.
    QTest::addRow("keyframe 0.04 s before the head cut counts")
        << equal_trimmed << QList<double>{0, 4.96, 35, 65} << 1.0
        << SegmentPlan{head(0, 5), body(5, 35), body(35, 65), body(65, 95), tail(95, 100)}
        << "【测试版提速 v3.2】正文共 3 段：3 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 5.0 秒、片尾 5.0 秒）。正文段长最大偏差 0.0 秒（容差 1.5 秒）";
    // The 0.05 s limit is inclusive. The tolerance shows its lower bound here: 5 percent of 10 s
    // would be 0.5, yet 1.0 applies.
    QTest::addRow("keyframe exactly 0.05 s after the head cut counts")
        << SegmentPlan{body(0, 10), body(10, 20)} << QList<double>{0.05, 10, 20} << 1.0
        << SegmentPlan{body(0, 10), body(10, 20)}
        << "【测试版提速 v3.2】正文共 2 段：2 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 无、片尾 无）。正文段长最大偏差 0.0 秒（容差 1.0 秒）";
    QTest::addRow("keyframe 0.06 s after the head cut does not")
        << equal_trimmed << QList<double>{0, 4.94, 5.06, 35, 65} << 1.0
        << SegmentPlan{head(0, 5), body_re(5, 35), body(35, 65), body(65, 95), tail(95, 100)}
        << "【测试版提速 v3.2】正文共 3 段：2 段直接搬数据（秒级），1 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 5.0 秒、片尾 5.0 秒）。正文段长最大偏差 0.0 秒（容差 1.5 秒）";
    QTest::addRow("single body piece on a keyframe")
        << SegmentPlan{head(0, 5), body(5, 95), tail(95, 100)} << every(1, 0, 99) << 1.0
        << SegmentPlan{head(0, 5), body(5, 95), tail(95, 100)}
        << "【测试版提速 v3.2】正文共 1 段：1 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 5.0 秒、片尾 5.0 秒）。正文段长最大偏差 0.0 秒（容差 4.5 秒）";
    QTest::addRow("trim boxes ticked at 0 s")
        << SegmentPlan{body(0, 50), body(50, 100)} << every(2, 0, 98) << 1.0
        << SegmentPlan{body(0, 50), body(50, 100)}
        << "【测试版提速 v3.2】正文共 2 段：2 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 无、片尾 无）。正文段长最大偏差 0.0 秒（容差 2.5 秒）";
    // 2.25 and the deviation of 0.25 are exact in binary, so one decimal rounds them half to even,
    // to 2.2 and 0.2.
    QTest::addRow("head only, tail text says none")
        << SegmentPlan{head(0, 2.25), body(2.25, 12.25), body(12.25, 22.25)}
        << QList<double>{2.25, 12, 22} << 1.0
        << SegmentPlan{head(0, 2.25), body(2.25, 12), body(12, 22.25)}
        << "【测试版提速 v3.2】正文共 2 段：2 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 2.2 秒、片尾 无）。正文段长最大偏差 0.2 秒（容差 1.0 秒）";
    QTest::addRow("move of exactly max_shift and deviation of exactly tol pass")
        << SegmentPlan{body(0, 10), body(10, 20)} << QList<double>{0, 11, 20} << 1.0
        << SegmentPlan{body(0, 11), body(11, 20)}
        << "【测试版提速 v3.2】正文共 2 段：2 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 无、片尾 无）。正文段长最大偏差 1.0 秒（容差 1.0 秒）";
    // Lengths 61, 58 and 61 s differ from 60 by at most 2 s, which passes only because 5 percent
    // of 60 is 3.
    QTest::addRow("long bodies: tolerance grows to 5 percent of p")
        << SegmentPlan{body(0, 60), body(60, 120), body(120, 180)} << QList<double>{0, 61, 119}
        << 1.0 << SegmentPlan{body(0, 61), body(61, 119), body(119, 180)}
        << "【测试版提速 v3.2】正文共 3 段：3 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；"
           "片头/片尾严格按设定秒数（片头 无、片尾 无）。正文段长最大偏差 2.0 秒（容差 3.0 秒）";
}

void TestTrimCopyPlan::usable()
{
    QFETCH(SegmentPlan, plan);
    QFETCH(QList<double>, keyframes);
    QFETCH(double, max_shift);
    QFETCH(SegmentPlan, expected);
    QFETCH(QString, note);
    const TrimCopyResult r = prepare_trim_copy_plan(plan, keyframes, max_shift);
    QVERIFY(r.usable);
    // Guards the dereference two lines down: a failed QVERIFY leaves the function.
    QVERIFY(r.plan);
    QCOMPARE(plan_text(*r.plan), plan_text(expected));
    QCOMPARE(r.note, note);
    check_windows_agree(plan, keyframes, max_shift, r);
}

void TestTrimCopyPlan::refused_data()
{
    QTest::addColumn<SegmentPlan>("plan");
    QTest::addColumn<QList<double>>("keyframes");
    QTest::addColumn<double>("max_shift");
    QTest::addColumn<QString>("note");

    QTest::addRow("keyframes every 10 s: cut moves 5 s")
        << equal_trimmed << every(10, 0, 90) << 1.0
        << "切点挪动 5.0 秒 > 1.0 秒（关键帧离您设定的位置太远）⇒ 不提速，改用精确切割";
    QTest::addRow("only a keyframe at 0") << equal_trimmed << QList<double>{0} << 1.0
                                          << "关键帧太少，不适用提速";
    // Two entries but one distinct time, so repeats do not count towards the two keyframes needed.
    QTest::addRow("one keyframe listed twice")
        << equal_trimmed << QList<double>{10, 10} << 1.0 << "关键帧太少，不适用提速";
    QTest::addRow("no keyframes") << equal_trimmed << QList<double>{} << 1.0
                                  << "关键帧太少，不适用提速";
    // All cuts already lie on keyframes, so only the lengths refuse this. They are measured
    // against the mean, 90 / 3 = 30 s, from which the last 10 s piece is 20 off.
    QTest::addRow("duration plan: remainder too short")
        << SegmentPlan{head(0, 5), body(5, 45), body(45, 85), body(85, 95), tail(95, 100)}
        << every(1, 0, 99) << 1.0 << "段长最大偏差 20.0 秒 > 容差 1.5 秒⇒ 不提速，改用精确切割";
    // max_shift is raised to 5 so that the 3.5 s moves pass and the length check is reached: 63.5,
    // 53 and 63.5 s, at worst 7 off.
    QTest::addRow("long bodies: deviation above 5 percent of p")
        << SegmentPlan{body(0, 60), body(60, 120), body(120, 180)}
        << QList<double>{0, 63.5, 116.5} << 5.0
        << "段长最大偏差 7.0 秒 > 容差 3.0 秒⇒ 不提速，改用精确切割";
    QTest::addRow("single body piece off the keyframes")
        << SegmentPlan{head(0, 5), body(5, 95), tail(95, 100)} << every(2, 0, 98) << 1.0
        << "没有可流拷贝的正文段 ⇒ 不提速，改用精确切割";
    QTest::addRow("whole-file head plan") << SegmentPlan{head(0, 100)} << every(2, 0, 98) << 1.0
                                          << "没有正文段，不适用提速";
    QTest::addRow("body range shorter than 0.2 s")
        << SegmentPlan{head(0, 50), body(50, 50.1), tail(50.1, 100)} << every(2, 0, 98) << 1.0
        << "有效区间太短，不适用提速";
    // 5 and 5.8 are both 0.4 s from 5.4, which would leave a piece of no length between them.
    QTest::addRow("two cuts on the same keyframe")
        << SegmentPlan{head(0, 1), body(1, 5), body(5, 5.8), body(5.8, 10), tail(10, 11)}
        << QList<double>{0, 1, 5.4, 11} << 1.0
        << "相邻两个切点吸附到同一个关键帧（5.4 秒）⇒ 会分出不存在的段⇒ 不提速，改用精确切割";
    // The cuts land on different keyframes, 5.38 and 5.42, but so close together that they are
    // refused like one.
    QTest::addRow("two cuts on keyframes 0.04 s apart")
        << SegmentPlan{head(0, 1), body(1, 5), body(5, 5.8), body(5.8, 10), tail(10, 11)}
        << QList<double>{0, 1, 5.38, 5.42, 11} << 1.0
        << "相邻两个切点吸附到同一个关键帧（5.4 秒）⇒ 会分出不存在的段⇒ 不提速，改用精确切割";
    // 5.04 is numerically inside the body range, but only 0.04 s past its start, and is refused as
    // outside; the note rounds it to 5.0. The next row mirrors this at the tail cut with 9.96.
    QTest::addRow("cut snaps onto the head cut")
        << SegmentPlan{head(0, 5), body(5, 5.5), body(5.5, 10), tail(10, 12)}
        << QList<double>{0, 5.04, 8} << 1.0
        << "切点吸附后越出正文区间（5.0 秒不在 5.0~10.0 内）⇒ 不提速，改用精确切割";
    QTest::addRow("cut snaps onto the tail cut")
        << SegmentPlan{head(0, 5), body(5, 9.5), body(9.5, 10), tail(10, 12)}
        << QList<double>{0, 5, 9.96} << 1.0
        << "切点吸附后越出正文区间（10.0 秒不在 5.0~10.0 内）⇒ 不提速，改用精确切割";
    QTest::addRow("move above max_shift") << SegmentPlan{body(0, 10), body(10, 20)}
                                          << QList<double>{0, 11.25, 20} << 1.0
                                          << "切点挪动 1.2 秒 > 1.0 秒（关键帧离您设定的位置太远）⇒ 不提速，改用精确切割";
}

void TestTrimCopyPlan::refused()
{
    QFETCH(SegmentPlan, plan);
    QFETCH(QList<double>, keyframes);
    QFETCH(double, max_shift);
    QFETCH(QString, note);
    const TrimCopyResult r = prepare_trim_copy_plan(plan, keyframes, max_shift);
    QVERIFY(!r.usable);
    // A refusal carries no plan at all, only the note with its reason.
    QVERIFY(!r.plan);
    QCOMPARE(r.note, note);
    check_windows_agree(plan, keyframes, max_shift, r);
}

QTEST_GUILESS_MAIN(TestTrimCopyPlan)
#include "test_trim_copy_plan.moc"
