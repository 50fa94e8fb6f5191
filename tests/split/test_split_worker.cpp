// The batch worker: one file after another on its own thread, its signals, cancel and stop.
#include "split/split_worker.h"
#include "tests/split/fake_engine.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace split_fakes;

namespace {

// Piece i covers second i to i + 1, so pieces = 3 gives 0-1, 1-2 and 2-3. The file path is just a
// name: no test here creates it, and the fake engines' scripts write their output without reading
// any input.
SplitTask task(const QString& id, const QString& outdir, int pieces)
{
    SplitTask t;
    t.task_id = id;
    t.filepath = "/media/" + id + ".mp4";
    t.outdir = outdir;
    for (int i = 0; i < pieces; ++i)
        t.segments.append(Segment{double(i), double(i + 1), SegmentLabel::body});
    t.fast_mode = false;  // re-encoded: one FFmpeg run per piece
    t.quality = "中";
    t.extra_log = {"输出目录：" + outdir};
    return t;
}

// What the window hears, in the order it hears it (queued to the test's thread).
QStringList& listen(SplitWorker& w, QObject* context, QStringList& events)
{
    // The lambda holds a reference to events, so the list must be alive at each delivery.
    // Deliveries need the test's event loop to run, which the QTRY_ macros do and a plain wait()
    // does not. A bool passed to arg() prints as 0 or 1.
    QObject::connect(&w, &SplitWorker::one_done, context, [&events](int idx, bool flag, const QString& summary) {
        events << QString("one_done %1 %2 %3").arg(idx).arg(flag).arg(summary);
    });
    QObject::connect(&w, &SplitWorker::all_done, context, [&events](bool cancelled, const QString& summary) {
        events << QString("all_done %1 %2").arg(cancelled).arg(summary);
    });
    return events;
}

}  // namespace

class TestSplitWorker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void batch_of_three();
    void empty_batch();
    void cancel_data();
    void cancel();
    void stop_now_kills_and_removes_the_partial_piece();
    void destroying_a_running_worker_stops_it();
};

void TestSplitWorker::batch_of_three()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = fake_engine(dir, "head -c 100 /dev/zero > \"$out\"");
    // A plain file named "file" makes the second task's folder "file/b" impossible to create, so
    // all three of its pieces fail without an engine run.
    split_fakes::touch(dir.filePath("file"));
    SplitWorker w({task("w000", dir.filePath("a"), 2), task("w002", dir.filePath("file/b"), 3),
                   task("w005", dir.filePath("c"), 1)},
                  engine);
    QStringList events;
    listen(w, this, events);
    QSignalSpy one(&w, &SplitWorker::one_done);
    QSignalSpy all(&w, &SplitWorker::all_done);
    w.start();
    // Four events are three one_done and the closing all_done. That last signal may arrive before
    // the thread has ended, hence the separate wait() below.
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 4, 10000);
    QVERIFY(w.wait(5000));
    QCOMPARE(events, QStringList({"one_done 0 0 成功 2 / 失败 0", "one_done 1 0 成功 0 / 失败 3",
                                  "one_done 2 0 成功 1 / 失败 0", "all_done 0 全部完成"}));
    QCOMPARE(one.size(), 3);
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first(), QVariantList({false, QString("全部完成")}));
    // Two runs for w000, none for w002 and one for w005.
    QCOMPARE(run_count(dir), 3);
    QCOMPARE(w.store().record("w002")->status, QString("failed"));
    QCOMPARE(w.store().record("w005")->status, QString("completed"));
}

void TestSplitWorker::empty_batch()
{
    // With no task there is nothing to launch, so the missing engine does not matter. The batch
    // must still report its end, once and as not cancelled.
    SplitWorker w({}, "/no/engine");
    QSignalSpy one(&w, &SplitWorker::one_done);
    QSignalSpy all(&w, &SplitWorker::all_done);
    w.start();
    // wait() does not run this thread's event loop, but QSignalSpy connects directly and records
    // in the emitting thread, so the counts are complete once it returns.
    QVERIFY(w.wait(5000));
    QCOMPARE(one.size(), 0);
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first(), QVariantList({false, QString("全部完成")}));
}

void TestSplitWorker::cancel_data()
{
    QTest::addColumn<int>("during");  // 0-based task under way when the user cancels
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("first of three") << 0 << QStringList{"one_done 0 0 成功 2 / 失败 0", "all_done 1 已取消"};
    QTest::addRow("second of three") << 1
        << QStringList{"one_done 0 0 成功 3 / 失败 0", "one_done 1 0 成功 2 / 失败 0", "all_done 1 已取消"};
    // A cancel in the last task leaves no later task to skip: the flag is still 1, but the summary
    // is the one of a full batch.
    QTest::addRow("last of three") << 2
        << QStringList{"one_done 0 0 成功 3 / 失败 0", "one_done 1 0 成功 3 / 失败 0", "one_done 2 0 成功 2 / 失败 0",
                       "all_done 1 全部完成"};
}

// Each task has three pieces; the cancel comes while the task's second piece runs, which
// finishes and counts. The records already there all read "cancelled"; later tasks get none.
void TestSplitWorker::cancel()
{
    SKIP_WITHOUT_SH();
    QFETCH(int, during);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    // The engine run to hold, counted from 1 over the whole batch. For during = 1 it is 1 * 3 + 2
    // = 5: runs 1 to 3 are the first task's pieces, 4 and 5 the first two of the second.
    const int run = during * 3 + 2;
    // The chosen run announces itself with "running" and then blocks until "go" exists; the other
    // runs write their piece at once. This pins the cancel to a known piece without relying on
    // timing.
    const QString engine = fake_engine(dir, QString("if [ $n -eq %1 ]; then touch \"$d/running\"; wait_for go; fi\n"
                                                    "head -c 100 /dev/zero > \"$out\"").arg(run));
    SplitWorker w({task("w000", dir.filePath("o"), 3), task("w001", dir.filePath("o"), 3),
                   task("w002", dir.filePath("o"), 3)},
                  engine);
    QStringList events;
    listen(w, this, events);
    w.start();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("running")), 10000);
    w.cancel();
    QVERIFY(w.is_cancelled());
    // Release the engine after the cancel has been set. The other way round, the worker could
    // start the third piece before it saw the cancel, and the counts would vary.
    split_fakes::touch(dir.filePath("go"));
    QVERIFY(w.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), expected.size(), 5000);
    QCOMPARE(events, expected);
    // The held run is the last one: neither the task's third piece nor a later task reaches the
    // engine.
    QCOMPARE(run_count(dir), run);
    for (int i = 0; i < 3; ++i) {
        const QString id = QString("w00%1").arg(i);
        QCOMPARE(w.store().contains(id), i <= during);
        if (i <= during)
            QCOMPARE(w.store().record(id)->status, QString("cancelled"));
    }
    const ProgressRecord r = *w.store().record(QString("w00%1").arg(during));
    // The cancel line is fourth from the end, so exactly three log lines follow it. A line added
    // to or dropped from the closing log moves this index.
    QCOMPARE(r.log.at(r.log.size() - 4), QString("已取消。"));
    QCOMPARE(r.current, 2);
}

void TestSplitWorker::stop_now_kills_and_removes_the_partial_piece()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    // The output is written before "running" appears, so the partial piece is there once the test
    // sees the marker. exec puts sleep in the shell's own process, so killing the engine does not
    // leave a sleeping child behind.
    const QString engine = fake_engine(dir, "head -c 1000 /dev/zero > \"$out\"\n"
                                            "touch \"$d/running\"; exec sleep 30");
    SplitWorker w({task("w000", dir.filePath("o"), 2), task("w001", dir.filePath("o"), 2)}, engine);
    QStringList events;
    listen(w, this, events);
    w.start();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("running")), 10000);
    // The piece is written in the task's work folder until it is done.
    const QString partial = dir.filePath("o/w000.cjtmp/p1.mp4");
    // Without this check the later test for its absence would also pass if the piece had never
    // been written.
    QVERIFY(QFile::exists(partial));

    QElapsedTimer timer;
    timer.start();
    w.stop_now();
    QVERIFY(w.wait(5000));
    // The engine sleeps for 30 seconds, so ending within 3 shows that it was killed and not waited
    // for.
    QVERIFY2(timer.elapsed() < 3000, "the running FFmpeg was not stopped");
    QVERIFY(!QFile::exists(partial));
    QVERIFY(!QFile::exists(dir.filePath("o/w000_part001.mp4")));
    QCOMPARE(run_count(dir), 1);
    const ProgressRecord r = *w.store().record("w000");
    QCOMPARE(r.status, QString("cancelled"));
    // The killed piece counts neither as a success nor as a failure, unlike in cancel(), where the
    // running piece finishes and is counted.
    QCOMPARE(r.success, 0);
    QCOMPARE(r.fail, 0);
    QVERIFY(!w.store().contains("w001"));
    QTRY_COMPARE_WITH_TIMEOUT(events, QStringList({"one_done 0 0 成功 0 / 失败 0", "all_done 1 已取消"}), 5000);
}

void TestSplitWorker::destroying_a_running_worker_stops_it()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = fake_engine(dir, "touch \"$d/running\"; exec sleep 30");
    // The list type is spelled out because make_unique cannot deduce a type from a bare braced
    // list.
    auto w = std::make_unique<SplitWorker>(QList<SplitTask>{task("w000", dir.filePath("o"), 1)}, engine);
    w->start();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("running")), 10000);
    QElapsedTimer timer;
    timer.start();
    // reset() runs the destructor right here, so the timer measures how long it blocks. Waiting
    // for the engine's own end would take about 30 seconds.
    w.reset();
    QVERIFY(timer.elapsed() < 3000);
}

QTEST_GUILESS_MAIN(TestSplitWorker)
#include "test_split_worker.moc"
