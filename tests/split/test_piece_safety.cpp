// Nothing in the output folder is replaced by a piece that is not whole, nothing is written through
// a link, a killed run's leftovers are cleared by the next run of the same task, and long names
// need no more room than the pieces' own names.
#include "split/split_runner.h"
#include "split/work_folder.h"
#include "tests/split/fake_engine.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace split_fakes;

namespace {

SplitTask task_for(const QString& source, const QString& outdir, const SegmentPlan& plan, bool fast)
{
    SplitTask t;
    t.task_id = "w000";
    t.filepath = source;
    t.outdir = outdir;
    t.segments = plan;
    t.fast_mode = fast;
    t.quality = "中";
    t.split_mode = SplitMode::duration;
    return t;
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                               QDir::Name);
}

}  // namespace

class TestPieceSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void full_disk_replaces_nothing_data();
    void full_disk_replaces_nothing();
    void truncated_piece_replaces_nothing();
    void link_at_the_work_folder_is_not_followed();
    void leftovers_of_a_killed_run_are_cleared();
    void long_names_fit();
};

void TestPieceSafety::full_disk_replaces_nothing_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addRow("stream copy") << true;
    QTest::addRow("re-encoded") << false;
}

// FFmpeg 5.1 exits 0 after "Error writing trailer … No space left on device", with a normal last
// statistics line; the piece is unreadable and must not replace the file that has its name.
void TestPieceSafety::full_disk_replaces_nothing()
{
    SKIP_WITHOUT_SH();
    QFETCH(bool, fast);
    QTemporaryDir dir;
    const QString engine = fake_engine(
        dir, "head -c 4000 /dev/zero > \"$out\"\n"
             "printf 'frame=   50 fps=0.0 q=-1.0 Lsize=     828kB time=00:00:02.00 bitrate=3391.5kbits/s\\n' >&2\n"
             "printf '[mp4 @ 0x55] Error writing trailer of %s: No space left on device\\n' \"$out\" >&2\n");
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    write_file(out + "/v_part001.mp4", "the user's own file");
    ProgressStore store;
    run_split_task(task_for("/media/v.mp4", out, {Segment{0, 1, SegmentLabel::body}, Segment{1, 2, SegmentLabel::body}}, fast),
                   engine, store);
    const ProgressRecord r = *store.record("w000");
    QCOMPARE(r.success, 0);
    QCOMPARE(r.fail, 2);
    const qsizetype at = r.log.indexOf(QRegularExpression("^片段 1/2: .*"));
    QVERIFY2(r.log.at(at + 2).startsWith("  写入输出文件时出错：[mp4 @ 0x55] Error writing trailer of "),
             qPrintable(r.log.join('\n')));
    QCOMPARE(r.log.at(at + 3), QString("  -> 失败!"));
    QCOMPARE(read_all(out + "/v_part001.mp4"), QByteArray("the user's own file"));
    QCOMPARE(entries(out), QStringList({"v_part001.mp4"}));
}

// An engine that exits 0 after a normal statistics line but leaves a piece that lasts less than
// planned (the fake's probe answers 1 s for a piece planned at 3 s).
void TestPieceSafety::truncated_piece_replaces_nothing()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = fake_engine(
        dir, "head -c 4000 /dev/zero > \"$out\"\n"
             "printf 'frame=   75 fps=0.0 q=-1.0 Lsize=     828kB time=00:00:03.00 bitrate=3391.5kbits/s\\n' >&2\n");
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    write_file(out + "/v_part001.mp4", "the user's own file");
    ProgressStore store;
    run_split_task(task_for("/media/v.mp4", out, {Segment{0, 3, SegmentLabel::body}, Segment{3, 4, SegmentLabel::body}}, false),
                   engine, store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY(r.log.contains("  片段实际时长 1.0 秒，与计划的 3.0 秒不符"));
    QCOMPARE(r.fail, 1);
    QCOMPARE(r.success, 1);  // the last piece runs to the end: 1 s is what there was
    QCOMPARE(read_all(out + "/v_part001.mp4"), QByteArray("the user's own file"));
}

// A link planted where the task's work folder goes is neither followed nor removed; the pieces
// fail with the reason, and the file behind the link is untouched.
void TestPieceSafety::link_at_the_work_folder_is_not_followed()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = fake_engine(dir, "head -c 4000 /dev/zero > \"$out\"\n");
    const QString out = dir.filePath("out");
    const QString elsewhere = dir.filePath("elsewhere");
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QDir().mkpath(elsewhere));
    write_file(elsewhere + "/c000.mp4", "precious");
    write_file(elsewhere + "/p1.mp4", "precious");
    QVERIFY(QFile::link(elsewhere, out + "/v.cjtmp"));
    for (const bool fast : {true, false}) {
        ProgressStore store;
        run_split_task(task_for("/media/v.mp4", out, {Segment{0, 1, SegmentLabel::body}}, fast), engine, store);
        const ProgressRecord r = *store.record("w000");
        QCOMPARE(r.fail, 1);
        QVERIFY2(r.log.contains("  错误: 无法创建临时文件夹 " + out + "/v.cjtmp：已有同名的文件，没有动它"),
                 qPrintable(r.log.join('\n')));
    }
    QCOMPARE(run_count(dir), 0);
    QCOMPARE(read_all(elsewhere + "/c000.mp4"), QByteArray("precious"));
    QCOMPARE(read_all(elsewhere + "/p1.mp4"), QByteArray("precious"));
    QVERIFY(QFileInfo(out + "/v.cjtmp").isSymLink());
}

// A run killed with the program leaves its work folder behind. The next run of the same task
// removes the names the task writes (a link among them is removed, not followed) and cuts as
// usual; another task's files and the user's are not touched.
void TestPieceSafety::leftovers_of_a_killed_run_are_cleared()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString engine = fake_engine(dir, "head -c 4000 /dev/zero > \"$out\"\n");
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out + "/v.cjtmp"));
    QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
    write_file(dir.filePath("elsewhere/x"), "precious");
    write_file(out + "/v.cjtmp/c001.mp4", "stale");
    write_file(out + "/v.cjtmp/c.csv", "stale");
    QVERIFY(QFile::link(dir.filePath("elsewhere/x"), out + "/v.cjtmp/p2.mp4"));
    write_file(out + "/w.cjtmp.mp4", "another file");
    ProgressStore store;
    run_split_task(task_for("/media/v.mp4", out, {Segment{0, 1, SegmentLabel::body}, Segment{1, 2, SegmentLabel::body}}, false),
                   engine, store);
    const ProgressRecord r = *store.record("w000");
    QVERIFY2(r.success == 2, qPrintable(r.log.join('\n')));
    QCOMPARE(entries(out), QStringList({"v_part001.mp4", "v_part002.mp4", "w.cjtmp.mp4"}));
    QCOMPARE(read_all(dir.filePath("elsewhere/x")), QByteArray("precious"));

    // Somebody else's file in it: the folder is left as it is, and the task says why.
    QVERIFY(QDir().mkpath(out + "/v.cjtmp"));
    write_file(out + "/v.cjtmp/notes.txt", "mine");
    write_file(out + "/v.cjtmp/p1.mp4", "stale");
    ProgressStore again;
    run_split_task(task_for("/media/v.mp4", out, {Segment{0, 1, SegmentLabel::body}}, false), engine, again);
    QVERIFY(again.record("w000")->log.contains(
        "  错误: 无法创建临时文件夹 " + out + "/v.cjtmp：上次留下的临时文件夹里还有别的文件，没有动它"));
    QCOMPARE(entries(out + "/v.cjtmp"), QStringList({"notes.txt"}));
}

// A source name of 240 bytes: its pieces' names (248 bytes) fit a 255-byte limit, and so must
// everything written on the way.
void TestPieceSafety::long_names_fit()
{
#ifdef Q_OS_WIN
    // Under Wine the pieces are written, but in a folder deep enough that the work folder's path
    // passes 260 characters its segment list stays behind: not mended yet.
    QSKIP("a work folder past 260 characters keeps its segment list on Windows (known, not mended)");
#endif
    QTemporaryDir dir;
    const QString stem(236, QChar('n'));
    const QString source = dir.filePath(stem + ".mp4");
    QVERIFY(QFile::copy(test_support::media("v6.mp4"), source));
    const QString out = dir.filePath("out");
    for (const bool fast : {true, false}) {
        QDir(out).removeRecursively();
        ProgressStore store;
        run_split_task(task_for(source, out, {Segment{0, 2, SegmentLabel::body}, Segment{2, 6, SegmentLabel::body}}, fast),
                       "ffmpeg", store);
        const ProgressRecord r = *store.record("w000");
        QVERIFY2(r.success == 2, qPrintable(r.log.join('\n')));
        QCOMPARE(entries(out), QStringList({stem + "_part001.mp4", stem + "_part002.mp4"}));
    }
}

QTEST_GUILESS_MAIN(TestPieceSafety)
#include "test_piece_safety.moc"
