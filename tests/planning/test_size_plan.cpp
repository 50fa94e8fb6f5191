// Packing a source's unsplittable stretches into pieces of at most a number of bytes.
#include "planning/size_plan.h"

#include <QTest>

namespace {

// Stretches of the given sizes, one a second, one packet each.
QList<SizeUnit> units(const QList<qint64>& bytes)
{
    QList<SizeUnit> out;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out.append(SizeUnit{double(i), bytes[i], 1});
    return out;
}

QList<double> starts(const SegmentPlan& plan)
{
    QList<double> out;
    for (const Segment& s : plan)
        out << s.start;
    return out;
}

}  // namespace

class TestSizePlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void packing_data();
    void packing();
    void piece_units();
};

void TestSizePlan::packing_data()
{
    QTest::addColumn<QList<qint64>>("bytes");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QList<double>>("starts");  // empty: no plan
    QTest::addColumn<qint64>("smallest");

    // Overhead 10 bytes a piece and 1 a packet.
    QTest::addRow("fills each piece as far as it goes")
        << QList<qint64>{30, 30, 30, 30, 30} << qint64(75) << QList<double>{0, 2, 4} << qint64(41);
    QTest::addRow("exactly at the cap fits")
        << QList<qint64>{20, 20, 50} << qint64(61) << QList<double>{0, 2} << qint64(61);
    QTest::addRow("small stretches after a large one go on together")
        << QList<qint64>{60, 5, 5, 5, 60} << qint64(90) << QList<double>{0, 4} << qint64(71);
    QTest::addRow("all in one piece") << QList<qint64>{1, 2, 3} << qint64(1000) << QList<double>{0} << qint64(14);
    QTest::addRow("one stretch over the cap: no plan")
        << QList<qint64>{10, 200, 10} << qint64(100) << QList<double>{} << qint64(211);
}

void TestSizePlan::packing()
{
    QFETCH(QList<qint64>, bytes);
    QFETCH(qint64, cap);
    QFETCH(QList<double>, starts);
    QFETCH(qint64, smallest);
    const SizePlan p = plan_by_size(units(bytes), double(bytes.size()), cap, PieceOverhead{10, 1});
    QCOMPARE(::starts(p.plan), starts);
    QCOMPARE(p.smallest_cap, smallest);
    QCOMPARE(p.too_big_at.has_value(), starts.isEmpty());
    if (!p.plan.isEmpty())
        QCOMPARE(p.plan.last().end, double(bytes.size()));
    if (starts.isEmpty())
        QCOMPARE(*p.too_big_at, 1.0);
}

void TestSizePlan::piece_units()
{
    // The first piece starts at 0 although the first keyframe comes later; a piece holds the
    // stretches that start inside it.
    QList<SizeUnit> u{{0.04, 10, 1}, {2.0, 10, 1}, {4.0, 10, 1}, {6.0, 10, 1}};
    QCOMPARE(units_of_piece(u, 0, 4.0).first, 0);
    QCOMPARE(units_of_piece(u, 0, 4.0).last, 2);
    QCOMPARE(units_of_piece(u, 4.0, 7.5).first, 2);
    QCOMPARE(units_of_piece(u, 4.0, 7.5).last, 4);
    QCOMPARE(estimated_piece_bytes(u, units_of_piece(u, 2.0, 6.0), PieceOverhead{100, 2}), 124);
    // A stretch starting past the end stays in the last piece.
    const SizePlan p = plan_by_size(u, 5.0, 25, PieceOverhead{0, 0});
    QCOMPARE(starts(p.plan), (QList<double>{0, 4.0}));
}

QTEST_MAIN(TestSizePlan)
#include "test_size_plan.moc"
