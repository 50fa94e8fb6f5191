// Where smart cut re-encodes and where it copies, planned from a per-packet listing: a closed-GOP
// stream with B-frames, keyframes a decoder cannot start from, pieces without a whole keyframe
// interval, and a piece that runs to the end.
#include "planning/smart_cut_plan.h"

#include <QTest>

namespace {

// 20 pictures at 25 fps (time base 1/25: one tick a picture) in GOPs of 5, each in decoding order
// I, P+2, B+1, P+4, B+3. Keyframes carry flags with other bits too (0x11), disposable B-frames 0x10.
// `open_at`: that GOP's I-frame is followed by a leading B-frame shown before it (taken from the
// GOP before), as in an open GOP.
QString listing(int open_at = -1)
{
    QString text = "#tb 0: 1/25\n#media_type 0: video\n";
    int dts = -2;
    const auto packet = [&](int pts, const char* flags) {
        text += QString("0, %1, %2, 1, 100, 0x%3%4\n").arg(dts++).arg(pts).arg(pts + 1000, 8, 16, QChar('0')).arg(flags);
    };
    for (int g = 0; g < 20; g += 5) {
        packet(g, g == 5 ? ", F=0x11" : "");
        if (g + 5 == open_at) {  // this GOP lends its last picture to the next one's leading B
            packet(g + 2, ", F=0x0");
            packet(g + 1, ", F=0x10");
            packet(g + 3, ", F=0x0");
            continue;
        }
        if (g == open_at)
            packet(g - 1, ", F=0x10");
        packet(g + 2, ", F=0x0");
        packet(g + 1, ", F=0x10");
        packet(g + 4, ", F=0x0");
        packet(g + 3, ", F=0x10");
    }
    return text;
}

SmartCutChoice plan(const QString& text, double a, double b, bool to_end = false,
                    std::optional<QSet<qint64>> clean = std::nullopt)
{
    const std::optional<PacketListing> l = parse_packet_listing(text);
    if (!l)
        return {std::nullopt, SmartCutMiss::none, "unreadable"};
    return plan_smart_cut(l->of_stream(0), l->time_bases.value(0), clean, a, b, to_end);
}

}  // namespace

class TestSmartCutPlan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listing_is_read()
    {
        const std::optional<PacketListing> l = parse_packet_listing(listing());
        QVERIFY(l);
        QCOMPARE(l->packets.size(), 20);
        QCOMPARE(l->packets.at(5).flags, 0x11u);
        QVERIFY(l->packets.at(5).key());  // the key bit, whatever the other flags
        QVERIFY(!l->packets.at(2).key());
        QCOMPARE(l->packets.at(1).pts, 2);
        QCOMPARE(l->packets.at(1).hash, QString("0x000003ea"));
        QVERIFY(!parse_packet_listing("0, 1, 2, 1, 100, 0x1\n"));  // no time base
    }

    void parts_of_a_piece_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("to_end");
        QTest::addColumn<QList<qint64>>("clean");  // empty: every keyframe is clean
        QTest::addColumn<int>("head");
        QTest::addColumn<int>("middle");
        QTest::addColumn<int>("tail");
        QTest::addColumn<double>("k1");
        QTest::addRow("between keyframes") << 0.1 << 0.7 << false << QList<qint64>{} << 2 << 10 << 3 << 0.2;
        QTest::addRow("cut on a picture's own time") << 0.12 << 0.68 << false << QList<qint64>{} << 2 << 10 << 2 << 0.2;
        QTest::addRow("runs to the end") << 0.1 << 0.8 << true << QList<qint64>{} << 2 << 15 << 0 << 0.2;
        QTest::addRow("starts and ends on keyframes") << 0.2 << 0.6 << false << QList<qint64>{} << 0 << 10 << 0 << 0.2;
        QTest::addRow("ends a picture before a keyframe") << 0.2 << 0.59 << false << QList<qint64>{} << 0 << 10 << 0 << 0.2;
        QTest::addRow("ends between pictures, not before a keyframe") << 0.2 << 0.55 << false << QList<qint64>{} << 0 << 5 << 4 << 0.2;
        QTest::addRow("only IDR pictures count") << 0.1 << 0.7 << false << QList<qint64>{0, 10, 15} << 7 << 5 << 3 << 0.4;
    }
    void parts_of_a_piece()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, to_end);
        QFETCH(QList<qint64>, clean);
        QFETCH(int, head);
        QFETCH(int, middle);
        QFETCH(int, tail);
        QFETCH(double, k1);
        std::optional<QSet<qint64>> keys;
        if (!clean.isEmpty())
            keys = QSet<qint64>(clean.begin(), clean.end());
        const SmartCutChoice c = plan(listing(), a, b, to_end, keys);
        QVERIFY2(c.plan, qPrintable(c.reason));
        QCOMPARE(c.plan->head_frames, head);
        QCOMPARE(int(c.plan->middle.size()), middle);
        QCOMPARE(c.plan->tail_frames, tail);
        QCOMPARE(c.plan->k1, k1);
        QCOMPARE(c.plan->middle_to_end, to_end);
        // The re-encoded parts' bounds lie halfway between pictures.
        if (head > 0)
            QCOMPARE(c.plan->head_to, k1 - 0.02);
    }

    void whole_reencode_with_reason_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<SmartCutMiss>("miss");
        QTest::addColumn<QString>("reason");
        const auto interval = SmartCutMiss::no_keyframe_interval;
        QTest::addRow("no whole interval") << listing() << 0.25 << 0.35 << interval << "片段内没有完整的关键帧区间";
        QTest::addRow("one keyframe inside only") << listing() << 0.3 << 0.5 << interval << "片段内没有完整的关键帧区间";
        QTest::addRow("leading picture of an open GOP") << listing(10) << 0.3 << 0.7 << SmartCutMiss::open_gop << "关键帧不是干净的起点（开放式 GOP）";
        QTest::addRow("past the last picture") << listing() << 1.0 << 1.5 << SmartCutMiss::no_picture << "片段内没有画面";
    }
    void whole_reencode_with_reason()
    {
        QFETCH(QString, text);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(SmartCutMiss, miss);
        QFETCH(QString, reason);
        const SmartCutChoice c = plan(text, a, b);
        QVERIFY(!c.plan);
        QCOMPARE(c.miss, miss);
        QCOMPARE(c.reason, reason);
    }

    void unclean_keyframes_are_named()
    {
        // Keyframes inside the piece that are not IDR pictures.
        const SmartCutChoice c = plan(listing(), 0.1, 0.7, false, QSet<qint64>{0});
        QVERIFY(!c.plan);
        QCOMPARE(c.miss, SmartCutMiss::open_gop);
        QCOMPARE(c.reason, QString("关键帧不是干净的起点（开放式 GOP）"));
    }
};

QTEST_GUILESS_MAIN(TestSmartCutPlan)
#include "test_smart_cut_plan.moc"
