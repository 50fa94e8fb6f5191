// Named points become pieces: a lead-in of its own, ends where the list gives them, the album's
// tags on every track; and in fast mode each inner cut on its nearest keyframe.
#include "planning/keyframe_snap.h"
#include "planning/list_plan.h"

#include <QTest>

namespace {

// A point without an end runs to the next point, or to the end of the source if it is the last
// one. Track and performer keep their defaults until a test sets them.
CutPoint point(double start, const QString& label, std::optional<double> end = std::nullopt)
{
    CutPoint p;
    p.start = start;
    p.end = end;
    p.label = label;
    return p;
}

// QString::number writes six significant digits, so times read as in the rows (2.2987 stays
// 2.2987) and a difference beyond that goes unseen. Labels are left out of the text.
QString plan_text(const SegmentPlan& plan)
{
    QStringList out;
    for (const Segment& s : plan)
        out << QString::number(s.start) + "-" + QString::number(s.end);
    return out.join(' ');
}

}  // namespace

// Qt Test runs each slot once per row of the slot named like it with _data added, so the two names
// must stay in step.
class TestListPlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pieces_of_a_list_data();
    void pieces_of_a_list();
    void album_tags_on_every_track();
    void inner_cuts_on_nearest_keyframes_data();
    void inner_cuts_on_nearest_keyframes();
};

void TestListPlan::pieces_of_a_list_data()
{
    // Rows must stream their values in the order and with the types of these columns; a plain
    // string literal is stored as a QString.
    QTest::addColumn<QList<CutPoint>>("points");
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<QStringList>("titles");
    QTest::addRow("from the start") << QList<CutPoint>{point(0, "开场"), point(195, "第二部分")}
                                    << "0-195 195-300" << QStringList{"开场", "第二部分"};
    QTest::addRow("a lead-in becomes a piece without a label")
        << QList<CutPoint>{point(5, "A"), point(60, "B")} << "0-5 5-60 60-300"
        << QStringList{"", "A", "B"};
    QTest::addRow("a lead-in of 0.05 s belongs to no piece")
        << QList<CutPoint>{point(0.05, "A"), point(60, "B")} << "0.05-60 60-300"
        << QStringList{"A", "B"};
    // A's end at 50 leaves 50 to 60 in no piece, and B's end at 400 is held to the source's 300 s.
    QTest::addRow("an end leaves a gap uncut")
        << QList<CutPoint>{point(0, "A", 50.0), point(60, "B", 400.0)} << "0-50 60-300"
        << QStringList{"A", "B"};
}

void TestListPlan::pieces_of_a_list()
{
    QFETCH(QList<CutPoint>, points);
    QFETCH(QString, pieces);
    QFETCH(QStringList, titles);
    CutList list;
    list.points = points;
    const ListPlan plan = plan_from_cut_list(list, 300);
    QCOMPARE(plan_text(plan.plan), pieces);
    QStringList got;
    for (const PieceTags& t : plan.tags)
        got << t.title;
    // Comparing whole lists also checks that there is one set of tags per piece, the unlabelled
    // lead-in included.
    QCOMPARE(got, titles);
}

void TestListPlan::album_tags_on_every_track()
{
    CutList list;
    list.tags = ListTags{"七里香", "周杰伦", "2004", "流行"};
    list.points = {point(0, "我的地盘"), point(2.16, "七里香")};
    list.points[0].track = 1;
    list.points[1].track = 2;
    list.points[1].performer = "周杰伦 & 某人";
    const ListPlan plan = plan_from_cut_list(list, 6);
    // A failed compare leaves the test here, before the indexing below could run past the list.
    QCOMPARE(plan.tags.size(), 2);
    QCOMPARE(plan.tags[0].artist, QString("周杰伦"));  // the album's performer where the track names none
    QCOMPARE(plan.tags[1].artist, QString("周杰伦 & 某人"));
    for (const PieceTags& t : plan.tags) {
        QCOMPARE(t.album, QString("七里香"));
        QCOMPARE(t.date, QString("2004"));
        QCOMPARE(t.genre, QString("流行"));
    }
    QCOMPARE(plan.tags[1].track, 2);
}

void TestListPlan::inner_cuts_on_nearest_keyframes_data()
{
    QTest::addColumn<QString>("snapped");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QList<double>>("keyframes");
    // 2.3 is 0.3 s from 2, and 5.7 is 0.3 s from 6. The outer end stays at 10 although no keyframe
    // lies there.
    QTest::addRow("moved") << "0-2 2-6 6-10" << true
                           << "快速模式：切点移到最近的关键帧上（00:00:02.3 → 00:00:02，00:00:05.7 → 00:00:06）"
                           << QList<double>{0, 2, 4, 6, 8};
    QTest::addRow("already on keyframes") << "0-2.3 2.3-5.7 5.7-10" << true << ""
                                          << QList<double>{0, 2.3, 5.7};
    // Both cuts are 1.7 s from 4, which would leave the middle piece empty. The pieces given in
    // this row are not compared, since it is not usable.
    QTest::addRow("two cuts on one keyframe") << "0-2.3 2.3-5.7 5.7-10" << false
                                              << "关键帧太稀，有两个切点落在同一个关键帧上 ⇒ 改用精确切割"
                                              << QList<double>{0, 4};
    // Sound frames of 26.1 ms: each cut goes to the nearer frame start, before it or after it.
    QTest::addRow("sound frames") << "0-2.2987 2.2987-5.7051 5.7051-10" << true
                                  << "快速模式：切点移到最近的音频帧上（00:00:02.3 → 00:00:02.299，00:00:05.7 → 00:00:05.705）"
                                  << QList<double>{2.2726, 2.2987, 2.3248, 5.679, 5.7051, 5.7312};
    // 2.3 is nearer to 0 and 5.7 nearer to 10, the plan's own ends, so the outer pieces would be
    // left empty.
    QTest::addRow("two cuts in one sound frame") << "" << false << "有两个切点落在同一个音频帧上 ⇒ 改用精确切割"
                                                 << QList<double>{0, 10};
}

void TestListPlan::inner_cuts_on_nearest_keyframes()
{
    QFETCH(QString, snapped);
    QFETCH(bool, usable);
    QFETCH(QString, note);
    QFETCH(QList<double>, keyframes);
    const SegmentPlan plan{{0, 2.3, SegmentLabel::body}, {2.3, 5.7, SegmentLabel::body},
                           {5.7, 10, SegmentLabel::body}};
    // The row's name picks the function under test: a row for sound frames must have "sound" in
    // its name, and no other row may.
    const bool sound = QString(QTest::currentDataTag()).contains("sound");
    const ListSnap snap = sound ? snap_list_to_sound_frames(plan, keyframes)
                                : snap_list_to_keyframes(plan, keyframes);
    QCOMPARE(snap.usable, usable);
    QCOMPARE(snap.note, note);
    // The note is compared in both cases, the pieces only where the snap can be used.
    if (usable)
        QCOMPARE(plan_text(snap.plan), snapped);
}

QTEST_APPLESS_MAIN(TestListPlan)
#include "test_list_plan.moc"
