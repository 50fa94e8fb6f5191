// Keyframes listed in windows around the cuts: what a listing of stretches settles, where the
// windows lie, and how one FFmpeg run's listing of several windows is read. Real files are
// listed in test_copy_run, whose cuts are snapped this way and proven by the copy.
#include "engine/keyframe_windows.h"
#include "engine/keyframes.h"
#include "engine/media_streams.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Minus infinity as a stretch's start means that the listing reaches back to the file's beginning,
// so no keyframe can hide before it.
constexpr double inf = std::numeric_limits<double>::infinity();

// Builds a listing that knows only parts of a file. A KeyframeListing constructed from times alone
// counts as whole instead, and the tests below depend on that difference.
KeyframeListing stretches(const QList<double>& times, const QList<KeyframeStretch>& parts)
{
    KeyframeListing l;
    l.times = times;
    l.stretches = parts;
    return l;
}

}  // namespace

using Nearest = std::optional<double>;
// Lets a test table's column hold the type. An empty Nearest in the "want" column means that the
// listing cannot name the nearest keyframe for sure, or that there is none.
Q_DECLARE_METATYPE(Nearest)
Q_DECLARE_METATYPE(KeyframeListing)

class TestKeyframeWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settled_nearest_data();
    void settled_nearest();
    void intervals_and_merge();
    void windows_around_cuts();
    void windows_split_into_runs_data();
    void windows_split_into_runs();
    void containers();
    void reads_a_run_of_windows();
};

// The rule behind the rows: a listed keyframe is the answer only if no unlisted one, beyond the
// edge of the stretch, could be nearer or win a tie.
void TestKeyframeWindows::settled_nearest_data()
{
    QTest::addColumn<KeyframeListing>("listing");
    QTest::addColumn<double>("t");
    QTest::addColumn<Nearest>("want");

    // In a whole listing distance alone decides. From 6.5, 8 is 1.5 s away and 4 is 2.5 s away;
    // from 6.0 both are 2 s away and the earlier wins.
    const KeyframeListing whole(QList<double>{0, 4, 8});
    QTest::addRow("whole, nearer the later") << whole << 6.5 << Nearest(8);
    QTest::addRow("whole, as near: the earlier") << whole << 6.0 << Nearest(4);
    QTest::addRow("whole, no keyframes") << KeyframeListing(QList<double>{}) << 3.0 << Nearest();

    // Listed from 3.5 to 11, with nothing known outside. From 9.5 both the keyframe at 8 and the
    // end at 11 are 1.5 s away, and 8 still wins because a tie goes to the earlier. From 9.6 the
    // end is 1.4 s away and 8 is 1.6 s, so an unlisted keyframe just past 11 could be nearer.
    const KeyframeListing one = stretches({4, 8}, {{3.5, 11}});
    QTest::addRow("keyframes on both sides") << one << 5.0 << Nearest(4);
    QTest::addRow("only before, nearer than the end") << one << 9.0 << Nearest(8);
    QTest::addRow("only before, the end as near") << one << 9.5 << Nearest(8);
    QTest::addRow("only before, the end nearer") << one << 9.6 << Nearest();
    QTest::addRow("too close to the end") << one << 10.97 << Nearest();
    QTest::addRow("too close to the start") << one << 3.52 << Nearest();
    QTest::addRow("outside") << one << 20.0 << Nearest();

    // The mirror image, where a tie is not enough. From 4.5 the keyframe at 6 and the start at 3
    // are both 1.5 s away, and a keyframe at the start side would win the tie as the earlier one,
    // so nothing is settled.
    const KeyframeListing late = stretches({6}, {{3, 11}});
    QTest::addRow("only after, nearer than the start") << late << 5.0 << Nearest(6);
    QTest::addRow("only after, the start as near") << late << 4.5 << Nearest();
    QTest::addRow("from the file's start") << stretches({6}, {{-inf, 11}}) << 1.0 << Nearest(6);
    QTest::addRow("none listed") << stretches({}, {{3, 11}}) << 5.0 << Nearest();
}

void TestKeyframeWindows::settled_nearest()
{
    QFETCH(KeyframeListing, listing);
    QFETCH(double, t);
    QFETCH(Nearest, want);
    QCOMPARE(listing.settled_nearest(t), want);
}

void TestKeyframeWindows::intervals_and_merge()
{
    // Intervals only between keyframes listed in one stretch: 2→4 and 20→23, not 4→20.
    KeyframeListing l = stretches({2, 4}, {{1, 6}});
    // The merged times come out sorted although 4.5 was given last. The stretch from 4.5 to 5 lies
    // within the one from 1 to 6 and is absorbed by it, which leaves two stretches.
    l.merge(stretches({20, 23, 4.5}, {{19.5, 25}, {4.5, 5}}));
    QCOMPARE(l.times, (QList<double>{2, 4, 4.5, 20, 23}));
    QCOMPARE(l.stretches.size(), 2);
    QCOMPARE(l.stretches[0].from, 1.0);
    QCOMPARE(l.stretches[0].to, 6.0);
    // 2 to 4, 4 to 4.5 and 20 to 23. The gap from 4.5 to 20 crosses unread time, where further
    // keyframes may lie, so it is no interval.
    QCOMPARE(l.intervals(), (QList<double>{2, 0.5, 3}));
    QVERIFY(!l.whole());

    // A whole listing wins over stretches, whichever comes first.
    l.merge(KeyframeListing(QList<double>{0, 2, 4}));
    QVERIFY(l.whole());
    QCOMPARE(l.intervals(), (QList<double>{2, 2}));
    l.merge(stretches({9}, {{8, 10}}));
    QCOMPARE(l.times, (QList<double>{0, 2, 4}));
}

// The number of runs follows the cores, up to eight, but never exceeds the number of windows. The
// limit of 32 windows a run outranks the cores: 100 windows need at least four runs, even on two
// cores.
void TestKeyframeWindows::windows_split_into_runs_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<int>("cores");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addRow("one a core, at most eight") << 9 << 15 << QList<int>{1, 1, 1, 1, 1, 1, 1, 2};
    QTest::addRow("fewer windows than cores") << 3 << 15 << QList<int>{1, 1, 1};
    QTest::addRow("one core") << 5 << 1 << QList<int>{5};
    QTest::addRow("no run over 32 windows") << 100 << 2 << QList<int>{25, 25, 25, 25};
    QTest::addRow("none") << 0 << 4 << QList<int>{};
}
void TestKeyframeWindows::windows_split_into_runs()
{
    QFETCH(int, windows);
    QFETCH(int, cores);
    QFETCH(QList<int>, sizes);
    QList<KeyframeWindow> all;
    // The starts 0, 10, 20 and so on are all different and ascending, so the check of the order
    // below can notice a window that was moved.
    for (int i = 0; i < windows; ++i)
        all << KeyframeWindow{10.0 * i, 10.0 * i + 6};
    const QList<QList<KeyframeWindow>> runs = keyframe_window_runs(all, cores);
    QList<int> got;
    QList<double> in_order;
    for (const QList<KeyframeWindow>& run : runs) {
        got << int(run.size());
        for (const KeyframeWindow& w : run)
            in_order << w.from;
    }
    QCOMPARE(got, sizes);
    // With the sort check after it, this shows that the runs taken one after another give back the
    // windows in their order, with none lost.
    QCOMPARE(in_order.size(), windows);
    QVERIFY(std::is_sorted(in_order.begin(), in_order.end()));
}

void TestKeyframeWindows::windows_around_cuts()
{
    // A window reaches from 1 s before its cut to 5 s after it. The cut at 0.5 would begin at -0.5
    // and is held at 0; 99-105 and 103-109 overlap and become one. The cuts are given out of
    // order, the windows come back sorted.
    const QList<KeyframeWindow> w = keyframe_windows({300, 100, 104, 0.5}, 600);
    QCOMPARE(w.size(), 3);
    QCOMPARE(w[0].from, 0.0);
    QCOMPARE(w[0].to, 5.5);
    QCOMPARE(w[1].from, 99.0);  // 100 and 104 read together
    QCOMPARE(w[1].to, 109.0);
    QCOMPARE(w[2].from, 299.0);
    QCOMPARE(w[2].to, 305.0);

    // Windows over half of the file: the whole listing is as quick.
    QVERIFY(keyframe_windows({10, 20, 30}, 30).isEmpty());

    // The timestamps of a run without seeking; an MP4 opened without decoding a picture.
    MediaInfo mp4;
    mp4.format = "mov,mp4,m4a,3gp,3g2,mj2";
    mp4.start = 1.478;
    // The indexes used below follow from the layout: 3 general arguments, then 14 for each
    // window's input. The third input therefore starts at 3 + 2 * 14 = 31, and the output's
    // arguments start at 3 + 3 * 14 = 45.
    const QStringList args = keyframe_window_args("in.mp4", mp4, w, "5");
    QCOMPARE(args.mid(0, 3), (QStringList{"-v", "error", "-copyts"}));
    QCOMPARE(args.mid(3, 14), (QStringList{"-probesize", "32", "-analyzeduration", "0", "-fflags", "+genpts",
                                           "-itsoffset", "-1.478000", "-ss", "0.000000", "-t", "5.500000",
                                           "-i", "in.mp4"}));
    QCOMPARE(args.mid(31, 14).mid(8, 4), (QStringList{"-ss", "299.000000", "-t", "6.000000"}));
    // One input per window and one mapped stream per input, so a packet's stream number in the
    // listing tells which window it came from. The capital V leaves out cover pictures.
    QCOMPARE(args.mid(45), (QStringList{"-map", "0:V:0", "-map", "1:V:0", "-map", "2:V:0", "-c", "copy", "-bsf:v",
                                        "noise=drop=not(key),filter_units=pass_types=5", "-f", "framecrc", "-"}));

    // Matroska is opened as FFmpeg always does; a start before zero lengthens the reading.
    MediaInfo mkv;
    mkv.format = "matroska,webm";
    // The offset is the start negated, here 0.08, and the reading grows by the same amount: 5.5 +
    // 0.08 = 5.58 s.
    mkv.start = -0.08;
    QCOMPARE(keyframe_window_args("in.mkv", mkv, {w[0]}, QString()).mid(3, 10),
             (QStringList{"-fflags", "+genpts", "-itsoffset", "0.080000", "-ss", "0.000000", "-t", "5.580000",
                          "-i", "in.mkv"}));
}

void TestKeyframeWindows::containers()
{
    MediaInfo info;
    // The length is set first, so that in the two loops the format alone decides.
    info.duration = 60;
    for (const char* format : {"mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm"}) {
        info.format = format;
        QVERIFY2(lists_keyframes_in_windows(info), format);
    }
    for (const char* format : {"avi", "mpeg", "mpegts", "ogg", "h264", ""}) {
        info.format = format;
        QVERIFY2(!lists_keyframes_in_windows(info), format);
    }
    // A Matroska file without a length has no index either.
    info.format = "matroska,webm";
    info.duration.reset();
    QVERIFY(!lists_keyframes_in_windows(info));
}

void TestKeyframeWindows::reads_a_run_of_windows()
{
    // One window for each stream number in the listing: packets of stream 0 belong to the first
    // window, those of stream 1 to the second.
    const QList<KeyframeWindow> windows{{0, 5.5}, {29, 35}, {59, 65}};
    const QString listing = "#tb 0: 1/1000\n#tb 1: 1/90000\n#tb 2: 1/1000\n"
                            "0,          0,          0,       40,     4822, 0x8ee76be0\n"
                            "0,       2000,       2000,       40,     4822, 0x8ee76be0, F=0x1\n"
                            "1,    2520000,    2520000,     3600,     4822, 0x8ee76be0\n"
                            "1,    2880000,    2880000,     3600,     4822, 0x8ee76be0, F=0x0\n"
                            "1,    3060000,    3060000,     3600,     4822, 0x8ee76be0\n";
    // Each stream has its own time base: 2520000 / 90000 = 28 and 3060000 / 90000 = 34 s. The
    // packet at 2880000, 32 s, is left out because F=0x0 lacks the key flag; a packet without an F
    // field counts as a keyframe.
    const KeyframeListing l = parse_keyframe_windows(listing, windows);
    QCOMPARE(l.times, (QList<double>{0, 2, 28, 34}));
    // Window 0 reaches back to the file's start; window 1 from its first keyframe; window 2
    // listed none and settles nothing.
    QCOMPARE(l.stretches.size(), 2);
    // The ends lie half a second inside the windows: 5.5 becomes 5.0 and 35 becomes 34.5. The
    // second stretch starts at 28, before its window's start of 29, since the listing holds a
    // keyframe there.
    QCOMPARE(l.stretches[0].from, -inf);
    QCOMPARE(l.stretches[0].to, 5.0);
    QCOMPARE(l.stretches[1].from, 28.0);
    QCOMPARE(l.stretches[1].to, 34.5);
    // 28 is 2.5 s away and 34 is 3.5 s away, both in the same stretch. The time 60 on the next
    // line lies in the window that listed nothing, so it stays open.
    QCOMPARE(l.settled_nearest(30.5), Nearest(28));
    QVERIFY(!l.settles(60));

    // A keyframe without a presentation time would be on another time line than the cut's.
    QVERIFY_THROWS_EXCEPTION(KeyframeListingError,
                             parse_keyframe_windows("#tb 0: 1/1000\n0, 40, -9223372036854775808, 40, 1, 0x1\n",
                                                    windows));
}

QTEST_GUILESS_MAIN(TestKeyframeWindows)
#include "test_keyframe_windows.moc"
