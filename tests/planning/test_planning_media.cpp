// The cut-method choice and the trimmed copy plan on a real video, with keyframes listed by the
// real FFmpeg (v6.mp4: 6 s, keyframes at 0, 2 and 4 s).
#include "engine/keyframes.h"
#include "plan_text.h"
#include "planning/keyframe_snap.h"
#include "planning/trim_copy_plan.h"
#include "tests/support/test_support.h"

#include <QStandardPaths>
#include <QTest>

class TestPlanningMedia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        engine = QStandardPaths::findExecutable("ffmpeg");
        QVERIFY2(!engine.isEmpty(), "ffmpeg is needed for these tests");
    }
    void snapped_onto_real_keyframes();
    void nothing_listed_stays_fast();
    void trimmed_copy_plan_from_real_keyframes();

private:
    QString engine;
};

void TestPlanningMedia::snapped_onto_real_keyframes()
{
    const SegmentPlan plan{body(0, 2.5), body(2.5, 5), body(5, 6)};
    const KeyframeDecision d = apply_keyframe_snap(test_support::media("v6.mp4"), plan,
                                                   SplitMode::duration, 2.5, engine, false, true,
                                                   false);
    QCOMPARE(plan_text(d.plan), plan_text({body(0, 2), body(2, 4), body(4, 6)}));
    QVERIFY(d.fast);
    QCOMPARE(d.notes,
             QStringList{"切点已吸附到关键帧：3 段，首尾相接不重复（关键帧间隔 2.0~2.0 秒）"});
}

// No engine, or a file FFmpeg cannot read: no keyframes, so the file stays fast and unchanged.
void TestPlanningMedia::nothing_listed_stays_fast()
{
    const SegmentPlan plan{body(0, 3), body(3, 6)};
    for (const auto& [file, ffmpeg] : {std::pair{test_support::media("v6.mkv"), QString()},
                                       std::pair{test_support::media("text.mp4"), engine}}) {
        const KeyframeDecision d =
            apply_keyframe_snap(file, plan, SplitMode::equal, 3, ffmpeg, false, true, false);
        QCOMPARE(plan_text(d.plan), plan_text(plan));
        QVERIFY(d.fast);
        QCOMPARE(d.notes, QStringList{});
    }
}

void TestPlanningMedia::trimmed_copy_plan_from_real_keyframes()
{
    const QList<double> keyframes = probe_keyframes(test_support::media("v6.mp4"), engine);

    // Trim boxes ticked at 0 s: the cut at 3 s moves to 2 s (2 and 4 are equally near).
    const TrimCopyResult untrimmed = prepare_trim_copy_plan({body(0, 3), body(3, 6)}, keyframes);
    QVERIFY(untrimmed.usable);
    QCOMPARE(plan_text(*untrimmed.plan), plan_text({body(0, 2), body(2, 6)}));
    QCOMPARE(untrimmed.note,
             QString("【测试版提速 v3.2】正文共 2 段：2 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；"
                     "片头/片尾严格按设定秒数（片头 无、片尾 无）。正文段长最大偏差 1.0 秒（容差 1.0 秒）"));

    // A 1 s head and tail: the first body piece starts off the keyframes and is re-encoded.
    const TrimCopyResult trimmed = prepare_trim_copy_plan(
        {head(0, 1), body(1, 3), body(3, 5), tail(5, 6)}, keyframes);
    QVERIFY(trimmed.usable);
    QCOMPARE(plan_text(*trimmed.plan),
             plan_text({head(0, 1), body_re(1, 2), body(2, 5), tail(5, 6)}));
    QCOMPARE(trimmed.note,
             QString("【测试版提速 v3.2】正文共 2 段：1 段直接搬数据（秒级），1 段因起点不是关键帧需重新压缩；"
                     "片头/片尾严格按设定秒数（片头 1.0 秒、片尾 1.0 秒）。正文段长最大偏差 1.0 秒（容差 1.0 秒）"));
}

QTEST_GUILESS_MAIN(TestPlanningMedia)
#include "test_planning_media.moc"
