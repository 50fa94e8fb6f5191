// A smart-cut piece's pictures are read where its plan puts them, in the run that lists its
// packets; that comparison counts only where the listing shows the reads started from the same
// keyframes and kept the same pictures as reads made from the listing would.
#include "split/smart/smart_cut_pictures.h"

#include <QTest>

#include <algorithm>

namespace {

constexpr double FRAME = 0.04;  // 25 fps

// 50 pictures: a new head of 3, the copied middle from picture 3 (its second keyframe at 28), a
// new tail from picture 40; keyframes decoded two pictures early, as with B-frames.
Timeline piece(double zero = 0, double file_start = 0, QList<int> extra_keys = {})
{
    Timeline t;
    for (int i = 0; i < 50; ++i)
        t.times.append(zero + i * FRAME);
    QList<int> keys{0, 3, 28, 40};
    keys += extra_keys;
    std::sort(keys.begin(), keys.end());
    for (const int k : keys)
        t.keys.append({zero + k * FRAME, zero + (k - 2) * FRAME, k});
    t.file_start = zero + file_start;
    return t;
}

QList<Range> ranges()
{
    SmartCutPlan plan;
    plan.head_frames = 3;
    plan.middle.resize(37);
    plan.tail_frames = 10;
    return pictures_to_check(plan);  // [0, 1), [3, 5), [49, 50)
}

}  // namespace

Q_DECLARE_METATYPE(Timeline)

class TestSmartCutReads : public QObject {
    Q_OBJECT

private slots:
    void foreseen_reads_count_only_where_the_listing_agrees_data()
    {
        QTest::addColumn<Timeline>("listed");
        QTest::addColumn<bool>("agrees");
        QTest::addRow("as planned") << piece() << true;
        // Aiming past the last picture lands on the piece's last keyframe, wherever that is.
        QTest::addRow("a keyframe of the tail's own") << piece(0, 0, {45}) << true;
        // Matroska pieces may keep their pictures later on their timeline: the trims would keep others.
        QTest::addRow("pictures from 0.503 s") << piece(0.503) << false;
        // The seeks count from the sound's first packet: the middle's read would land on the head.
        QTest::addRow("sound 30 ms before the pictures") << piece(0, -0.03) << false;
    }
    void foreseen_reads_count_only_where_the_listing_agrees()
    {
        QFETCH(Timeline, listed);
        QFETCH(bool, agrees);
        const QList<RangeRead> reads = foreseen_reads(piece(), ranges(), FRAME, "p.mp4");
        QCOMPARE(reads_agree(listed, reads, ranges()), agrees);
        // Reads made from the listing itself always agree with it.
        QVERIFY(reads_agree(listed, reads_of(listed, ranges(), FRAME, "p.mp4"), ranges()));
    }
};

QTEST_GUILESS_MAIN(TestSmartCutReads)
#include "test_smart_cut_reads.moc"
