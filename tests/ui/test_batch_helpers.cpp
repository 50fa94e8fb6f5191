// The batch's pure helpers: progress percentages, output-folder rules, and the output-name guard
// that keeps pieces off the user's files (on real files, links included).
#include "batch/batch_progress.h"
#include "batch/output_folder.h"
#include "batch/output_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

// Lets QVariant, and with it the QTest data table, hold lists of this type. The macro has to stand
// outside any namespace and before addColumn<Records>().
Q_DECLARE_METATYPE(std::optional<ProgressSnapshot>)

namespace {

// Returned as an optional so that a row can mix records with std::nullopt, the task that has no
// record yet.
std::optional<ProgressSnapshot> rec(const char* status, int total, int current, int pct)
{
    return ProgressSnapshot{status, total, current, pct};
}

using Records = QList<std::optional<ProgressSnapshot>>;

}  // namespace

class TestBatchHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progress_data();
    void progress();
    void windows_folder_rules_data();
    void windows_folder_rules();
    void native_folder_rules();
    void output_names_data();
    void output_names();
    void planned_names_follow_the_runner();
};

void TestBatchHelpers::progress_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    // The second task has two segments behind it and half of the third: (2 + 0.5) / 4 = 0.625.
    // With the finished first task that is (1 + 0.625) / 2 = 0.8125, shown as 81.
    QTest::addRow("first done, second at segment 3 of 4, half done")
        << Records{rec("completed", 2, 2, 100), rec("running", 4, 3, 50)} << 81 << 1 << 2;
    QTest::addRow("one segment at 40 percent") << Records{rec("running", 1, 1, 40)} << 40 << 0 << 1;
    // Segments count from 1, so current = 0 means that none has begun. Plain (current - 1) / total
    // would be negative here; the result has to stay at 0.
    QTest::addRow("record just created") << Records{rec("running", 3, 0, 0)} << 0 << 0 << 1;
    // A failed task counts as finished and in full, even though its record stands at segment 0.
    // Two of three is 66.67, expected as 66: the percentage is cut off, not rounded.
    QTest::addRow("two finished, third just created")
        << Records{rec("completed", 1, 1, 100), rec("failed", 2, 0, 0), rec("running", 5, 0, 0)}
        << 66 << 2 << 3;
    // The missing record adds no progress but still counts in the total: (1 + 0) / 2 = 50.
    QTest::addRow("no record yet is passed over")
        << Records{rec("cancelled", 1, 1, 100), std::nullopt} << 50 << 1 << 2;
    QTest::addRow("total 0 counts as 1") << Records{rec("running", 0, 1, 70)} << 70 << 0 << 1;
    QTest::addRow("empty batch") << Records{} << 0 << 0 << 0;
}

void TestBatchHelpers::progress()
{
    QFETCH(Records, records);
    QFETCH(int, percent);
    QFETCH(int, done);
    QFETCH(int, total);
    const BatchProgress p = compute_batch_progress(records);
    QCOMPARE(p.percent, percent);
    QCOMPARE(p.done, done);
    QCOMPARE(p.total, total);
}

void TestBatchHelpers::windows_folder_rules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<bool>("system");
    QTest::addRow("forward slashes, lower case") << "c:/windows/temp/x" << true << true;
    // The Windows rule compares a plain prefix without asking for a separator after it, so this
    // folder is refused too. The native rule differs: "/usrx/out" is allowed below.
    QTest::addRow("plain prefix") << "C:\\Windowsfoo" << true << true;
    QTest::addRow("program files x86") << "C:\\Program Files (x86)\\x" << true << true;
    QTest::addRow("program files") << "C:\\PROGRAM FILES\\app" << true << true;
    // Dot-dot parts are resolved before the prefix is compared: this becomes C:\Windows\x, while
    // the next row becomes C:\Users\x and is allowed.
    QTest::addRow("dot-dot into windows") << "C:\\Users\\..\\Windows\\x" << true << true;
    QTest::addRow("dot-dot out of windows") << "C:\\Windows\\..\\Users\\x" << true << false;
    QTest::addRow("repeated separators") << "C:\\\\Windows//x" << true << true;
    QTest::addRow("other drive") << "D:\\Windows\\x" << true << false;
    QTest::addRow("network path") << "\\\\server\\share\\out" << true << false;
    QTest::addRow("relative") << "out" << false << false;
    // Without a separator Windows takes this from the current folder of drive C, and the next row
    // from the current drive, so neither names a fixed place.
    QTest::addRow("drive without separator") << "C:out" << false << false;
    QTest::addRow("rooted without drive") << "\\out" << false << false;
}

// Runs on every platform, so is_system_folder() has to know Windows paths on the other systems as
// well.
void TestBatchHelpers::windows_folder_rules()
{
    QFETCH(QString, path);
    QFETCH(bool, absolute);
    QFETCH(bool, system);
    QCOMPARE(is_windows_absolute_path(path), absolute);
    QCOMPARE(is_system_folder(path), system);
}

void TestBatchHelpers::native_folder_rules()
{
    QVERIFY(!is_absolute_output_path("out"));
    QVERIFY(!is_absolute_output_path("./out"));
#ifdef Q_OS_WIN
    QVERIFY(is_absolute_output_path("D:\\out"));
#else
    QVERIFY(is_absolute_output_path("/home/u/out"));
    // Outside Windows a drive letter has no meaning, and this would be an ordinary file name
    // relative to the current folder.
    QVERIFY(!is_absolute_output_path("C:\\out"));
    QVERIFY(!is_absolute_output_path(":out"));  // a Qt resource path, not a folder
    QVERIFY(is_system_folder("/usr/share/x"));
    QVERIFY(is_system_folder("/etc"));
    // Cleaned to "/usr/lib" before the comparison. The next two lines show that whole folder names
    // are compared, and from the root: neither "/usrx" nor a "usr" further down matches.
    QVERIFY(is_system_folder("/home/../usr//lib"));
    QVERIFY(!is_system_folder("/usrx/out"));
    QVERIFY(!is_system_folder("/home/u/usr"));
    QVERIFY(!is_system_folder("/tmp/out"));
#endif
}

// Each row lays out files in a temporary folder (plain files, symbolic and hard links), then asks
// the guard for the stems of the tasks in order. Every task plans two body pieces, so the source
// "x.mp4" writes x_part001.mp4 and x_part002.mp4 into its output folder.
void TestBatchHelpers::output_names_data()
{
    QTest::addColumn<QStringList>("files");     // plain files to create
    QTest::addColumn<QStringList>("symlinks");  // "link=target"
    QTest::addColumn<QStringList>("hardlinks"); // "link=target"
    QTest::addColumn<QStringList>("sources");   // the list's files, in order
    QTest::addColumn<QStringList>("tasks");     // "source>output folder"
    QTest::addColumn<QStringList>("stems");     // expected stems, "" for the source's own

    // The first task claims out/a_part001.mp4 and out/a_part002.mp4, which do not exist yet. The
    // second would write the same names, so the guard has to remember what it gave out, not just
    // look at the disk.
    QTest::addRow("same stem twice into one folder")
        << QStringList{"one/a.mp4", "two/a.mp4", "out/"} << QStringList{} << QStringList{}
        << QStringList{"one/a.mp4", "two/a.mp4"} << QStringList{"one/a.mp4>out", "two/a.mp4>out"}
        << QStringList{"", "a (2)"};
    // The .mkv source writes .mkv pieces, which clash with none of the others, so it keeps its
    // stem.
    QTest::addRow("same stem three times, other extensions apart")
        << QStringList{"1/a.mp4", "2/a.mp4", "3/a.mp4", "4/a.mkv", "out/"} << QStringList{}
        << QStringList{} << QStringList{"1/a.mp4", "2/a.mp4", "3/a.mp4", "4/a.mkv"}
        << QStringList{"1/a.mp4>out", "2/a.mp4>out", "3/a.mp4>out", "4/a.mkv>out"}
        << QStringList{"", "a (2)", "a (3)", ""};
    // One clashing piece is enough to reject a stem for all pieces of the task. The second source
    // keeps its own, since its pieces are called x_part002_part001.mp4 and so on.
    QTest::addRow("an output name is another source")
        << QStringList{"s/x.mp4", "s/x_part002.mp4"} << QStringList{} << QStringList{}
        << QStringList{"s/x.mp4", "s/x_part002.mp4"}
        << QStringList{"s/x.mp4>s", "s/x_part002.mp4>s"} << QStringList{"x (2)", ""};
    // "x" fails on its first piece and "x (2)" on its second, so each candidate is checked in full
    // before it is taken.
    QTest::addRow("the renamed stem is taken too")
        << QStringList{"s/x.mp4", "s/x_part001.mp4", "s/x (2)_part002.mp4"} << QStringList{}
        << QStringList{} << QStringList{"s/x.mp4", "s/x_part001.mp4", "s/x (2)_part002.mp4"}
        << QStringList{"s/x.mp4>s"} << QStringList{"x (3)"};
    // Writing to the link's name would follow it and overwrite s/other.mp4, although the two paths
    // differ.
    QTest::addRow("symbolic link to a source in the output folder")
        << QStringList{"s/v.mp4", "s/other.mp4", "out/"} << QStringList{"out/v_part001.mp4=s/other.mp4"}
        << QStringList{} << QStringList{"s/v.mp4", "s/other.mp4"} << QStringList{"s/v.mp4>out"}
        << QStringList{"v (2)"};
    // A hard link has no target to resolve: both names are the same file, which shows in the
    // file's identity and not in its path.
    QTest::addRow("hard link to a source in the output folder")
        << QStringList{"s/v.mp4", "s/other.mp4", "out/"} << QStringList{}
        << QStringList{"out/v_part002.mp4=s/other.mp4"} << QStringList{"s/v.mp4", "s/other.mp4"}
        << QStringList{"s/v.mp4>out"} << QStringList{"v (2)"};
    // Pieces are first written in a folder called like the stem plus ".cjtmp". Here a source file
    // already has that name, so the stem is refused though no piece name clashes.
    QTest::addRow("the pieces' work folder would be a source")
        << QStringList{"s/x.mp4", "s/x.cjtmp"} << QStringList{} << QStringList{}
        << QStringList{"s/x.mp4", "s/x.cjtmp"} << QStringList{"s/x.mp4>s"}
        << QStringList{"x (2)"};
    // The guard protects the listed sources and names already planned. Any other file in the
    // output folder does not change the stem.
    QTest::addRow("existing file that is no source is overwritten")
        << QStringList{"s/v.mp4", "s/other.mp4", "out/v_part001.mp4"} << QStringList{}
        << QStringList{} << QStringList{"s/v.mp4", "s/other.mp4"} << QStringList{"s/v.mp4>out"}
        << QStringList{""};
    // Both output folders are one folder on disk, so the tasks' piece names collide once the link
    // is resolved.
    QTest::addRow("output folder reached through a linked folder")
        << QStringList{"a/c.mp4", "a/_out/", "b/c.mp4"} << QStringList{"b/_out=a/_out"}
        << QStringList{} << QStringList{"a/c.mp4", "b/c.mp4"}
        << QStringList{"a/c.mp4>a/_out", "b/c.mp4>b/_out"} << QStringList{"", "c (2)"};
    // The link's target does not exist when the guard looks, so an existence check would call the
    // name free. By the time the second task runs, the first has written that piece, and writing
    // through the link would destroy it.
    QTest::addRow("dangling link to a piece not yet written")
        << QStringList{"s/a.mp4", "s/b.mp4", "o1/", "o2/"} << QStringList{"o2/b_part001.mp4=o1/a_part002.mp4"}
        << QStringList{} << QStringList{"s/a.mp4", "s/b.mp4"}
        << QStringList{"s/a.mp4>o1", "s/b.mp4>o2"} << QStringList{"", "b (2)"};
    // The list names this source through "alias" while the task writes to "real", so sources have
    // to be resolved as well as outputs.
    QTest::addRow("a source given through a linked folder")
        << QStringList{"real/x_part001.mp4", "real/x.mp4"} << QStringList{"alias=real"} << QStringList{}
        << QStringList{"alias/x_part001.mp4", "real/x.mp4"} << QStringList{"real/x.mp4>real"}
        << QStringList{"x (2)"};
#ifdef Q_OS_WIN
    QTest::addRow("an output name is a source in other letter case")
        << QStringList{"s/Clip.mp4", "s/CLIP_PART002.MP4"} << QStringList{} << QStringList{}
        << QStringList{"s/Clip.mp4", "s/CLIP_PART002.MP4"} << QStringList{"s/Clip.mp4>s"}
        << QStringList{"Clip (2)"};
#endif
}

void TestBatchHelpers::output_names()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, symlinks);
    QFETCH(QStringList, hardlinks);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, tasks);
    QFETCH(QStringList, stems);
#ifdef Q_OS_WIN
    if (!symlinks.isEmpty())
        QSKIP("symbolic links need a privilege on Windows");
#endif

    namespace fs = std::filesystem;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir root(tmp.path());
    const auto at = [&](const QString& rel) { return root.filePath(rel); };
    for (const QString& f : files) {
        if (f.endsWith('/')) {
            QVERIFY(root.mkpath(f));
            continue;
        }
        QVERIFY(root.mkpath(QFileInfo(at(f)).path()));
        QFile file(at(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Equal content and size in all files means the guard can tell a source only by its path
        // or its identity on disk.
        file.write("same bytes in every file");
    }
    for (const QString& l : symlinks) {
        const QStringList p = l.split('=');
        // The target comes first, then the link. The target may be missing, as the dangling row
        // needs, whereas a hard link needs an existing file; both loops therefore follow the one
        // that creates the files.
        fs::create_symlink(at(p[1]).toStdString(), at(p[0]).toStdString());
    }
    for (const QString& l : hardlinks) {
        const QStringList p = l.split('=');
        fs::create_hard_link(at(p[1]).toStdString(), at(p[0]).toStdString());
    }

    QStringList source_paths;
    for (const QString& s : sources)
        source_paths << at(s);
    // The guard gets the full source list up front. In several rows the source to protect has no
    // task of its own.
    OutputNameGuard guard(source_paths);
    QStringList got;
    for (const QString& t : tasks) {
        SplitTask task;
        task.filepath = at(t.section('>', 0, 0));
        task.outdir = at(t.section('>', 1, 1));
        task.segments = {{0, 1, SegmentLabel::body}, {1, 2, SegmentLabel::body}};
        // One guard serves all tasks of a row, in order, because an earlier choice limits the
        // later ones.
        got << guard.choose_stem(task);
    }
    QCOMPARE(got, stems);
}

void TestBatchHelpers::planned_names_follow_the_runner()
{
    SplitTask task;
    task.filepath = "/m/clip.v1.MKV";
    task.outdir = "/o";
    // The number in a name is the segment's place in the whole list: the first body piece is
    // second, after the head, so it is part002. Both body labels give the same kind of name.
    task.segments = {{0, 1, SegmentLabel::head}, {1, 2, SegmentLabel::body_re},
                     {2, 3, SegmentLabel::body}, {3, 4, SegmentLabel::tail}};
    // The paths as the log shows them: with the system's own separators.
    QStringList expected{"/o/clip.v1_head.MKV", "/o/clip.v1_part002.MKV", "/o/clip.v1_part003.MKV",
                         "/o/clip.v1_tail.MKV"};
    for (QString& path : expected)
        path = QDir::toNativeSeparators(path);
    QCOMPARE(planned_output_paths(task), expected);
    // A stem that is passed in replaces the source's own; the "_head" suffix and the extension, in
    // its original letter case, stay.
    QCOMPARE(planned_output_paths(task, "clip.v1 (2)").first(),
             QDir::toNativeSeparators("/o/clip.v1 (2)_head.MKV"));
}

QTEST_GUILESS_MAIN(TestBatchHelpers)
#include "test_batch_helpers.moc"
