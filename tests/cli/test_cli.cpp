// The built chengjian-cli, run as a script would run it, on small media made by the real ffmpeg:
// a dry run, a real run and its report, every exit code, Ctrl+C, and a table of bad arguments.
#include "tests/support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Starts the program as a child process and judges it by exit code, its two output streams, the
// JSON report and the files left on disk. Most tests go through run_cli, which waits for the end;
// ctrl_c drives the process itself because it has to send signals midway. Folder listings taken
// before and after show whether a run left anything behind. Where an engine must fail, leave a
// trace or run slowly, a small shell script named ffmpeg stands in for it, and those tests are
// skipped without sh. The codes expected are 0 for success, 1 for skipped files or failed pieces,
// 2 for bad arguments, 3 for an unusable engine and 130 for an interrupt.
class TestCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dry_run_touches_nothing();
    void real_run_and_its_report();
    void failures_exit_1();
    void list_names_the_pieces();
    void engine_missing_or_broken_exits_3();
    void bad_arguments_data();
    void bad_arguments();
    void ctrl_c_data();
    void ctrl_c();
};

namespace {

// What one run left behind. A code of -1 means no normal exit: the program did not start, crashed
// or ran out of time.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Blocks until the program ends or the time is up. After a timeout the result keeps its defaults,
// code -1 and empty texts, so a test comparing the exit code fails instead of hanging.
Run run_cli(const QStringList& args, int timeout_ms = 60000)
{
    QProcess p;
    p.start(CLI_PROGRAM, args);
    Run r;
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        // Waits for the killed child to be gone before QProcess is destroyed and the test's
        // temporary folder is removed.
        p.waitForFinished();
        return r;
    }
    // After a crash exitCode() has no meaning, so it is replaced by -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // A Windows console program ends its lines with CR LF.
    r.out = QString::fromUtf8(p.readAllStandardOutput()).replace("\r\n", "\n");
    r.err = QString::fromUtf8(p.readAllStandardError()).replace("\r\n", "\n");
    return r;
}

// Gives an empty string when no ffmpeg is on the PATH.
QString ffmpeg()
{
    return QStandardPaths::findExecutable("ffmpeg");
}

// Copies a fixture to rel below dir, making the folders on the way, and returns the new path, or
// an empty string if the copy fails. QFile::copy does not overwrite, so each rel can be used once
// per folder.
QString copy_media(const QTemporaryDir& dir, const QString& fixture, const QString& rel)
{
    const QString dest = QDir(dir.path()).filePath(rel);
    QDir().mkpath(QFileInfo(dest).path());
    return QFile::copy(test_support::media(fixture), dest) ? dest : QString();
}

// Every file and folder below dir, relative, sorted.
QStringList tree(const QString& dir)
{
    QStringList out;
    // Hidden entries are included so that a leftover temporary file with a leading dot shows up
    // too. The iterator gives no fixed order, hence the sort before lists are compared.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A report that is absent or is not valid JSON gives an empty object, so the checks on its fields
// fail.
QJsonObject read_json(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

}  // namespace

// The plan of every file as 开始分割 makes it, printed; no folder, no piece.
void TestCli::dry_run_touches_nothing()
{
    QTemporaryDir tmp;
    copy_media(tmp, "v6.mp4", "in/v.mp4");
    copy_media(tmp, "a5.wav", "in/sub/a.wav");
    const QStringList before = tree(tmp.path());
    // The report goes beside the temporary folder, not into it: for /tmp/abc it is
    // /tmp/abc-plan.json. Inside, it would change the listing that must stay the same.
    const QString report = tmp.filePath("../" + QFileInfo(tmp.path()).fileName() + "-plan.json");

    // Pieces of 2 s give three for the 6 s video and three for the 5 s sound (2 + 2 + 1). The
    // folder argument is walked, so the sound in the subfolder is found as well.
    const Run r = run_cli({"--dry-run", "--seconds", "2", "--ffmpeg", ffmpeg(), "--json", report,
                           tmp.filePath("in")});
    QCOMPARE(r.code, 0);
    QCOMPARE(tree(tmp.path()), before);
    const QStringList lines = r.out.split('\n');
    QVERIFY2(lines.first().startsWith("引擎自检：ffmpeg version"), qPrintable(r.out));
    QVERIFY(lines.contains("已添加 2 个文件，共 2 个"));
    // Without --out each file gets an output folder beside itself, so the two plans name different
    // ones.
    QVERIFY(lines.contains("计划 v.mp4：3 个片段，快速（流复制），输出目录：" + QDir::toNativeSeparators(tmp.filePath("in/_分割结果"))));
    QVERIFY(lines.contains("  片段 3/3: 00:00:04 - 00:00:06 (时长2.0s) -> v_part003.mp4 (流拷贝-秒级)"));
    QVERIFY(lines.contains("计划 a.wav：3 个片段，快速（流复制），输出目录：" + QDir::toNativeSeparators(tmp.filePath("in/sub/_分割结果"))));

    const QJsonObject json = read_json(report);
    // The report lies outside tmp, which therefore will not delete it. Its content is already in
    // memory, and removing it here comes before checks that could end the test early.
    QFile::remove(report);
    QCOMPARE(json["dry_run"].toBool(), true);
    const QJsonArray files = json["files"].toArray();
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0].toObject()["status"].toString(), "planned");
    QCOMPARE(files[0].toObject()["pieces"].toArray()[1].toObject()["result"].toString(), "planned");
    QCOMPARE(files[0].toObject()["pieces"].toArray()[1].toObject()["start"].toDouble(), 2.0);
}

// Two files cut for real: the report names every piece on disk with its size.
void TestCli::real_run_and_its_report()
{
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v.mp4");
    const QString a = copy_media(tmp, "a5.wav", "a.wav");
    const QString out = tmp.filePath("out");
    const QString report = tmp.filePath("report.json");

    // Uses both ways of giving a value, --seconds=2 and --trim-head 1. The first second becomes a
    // piece of its own: the video gives 1 + 2 + 2 + 1 s, four pieces, and the sound 1 + 2 + 2 s,
    // three.
    const Run r = run_cli({"--seconds=2", "--trim-head", "1", "--out", out, "--ffmpeg", ffmpeg(),
                           "--json", report, v, a});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n');
    QVERIFY2(lines.contains("开始处理 2 个文件…"), qPrintable(r.out));
    QVERIFY(lines.contains("✔ v.mp4 → 成功 4 / 失败 0"));
    QVERIFY(lines.contains("✔ a.wav → 成功 3 / 失败 0"));
    QVERIFY(lines.contains("任务结束：全部完成"));
    QCOMPARE(lines.at(lines.indexOf("任务结束：全部完成") + 1), "分割完成。输出目录：");
    // Progress goes to standard error, which keeps standard output to the lines a script would
    // read.
    QVERIFY(r.err.contains("进度 100%  2/2"));
    // Every line of each file's record, not the window's last 8: all four pieces of v.mp4.
    for (int n = 1; n <= 4; ++n)
        QVERIFY2(r.out.contains(QString("\n  片段 %1/4: ").arg(n)), qPrintable(r.out));

    const QJsonObject json = read_json(report);
    QCOMPARE(json["exit_code"].toInt(), 0);
    QCOMPARE(json["settings"].toObject()["trim_head"].toInt(), 1);
    QStringList names;
    for (const QJsonValue& f : json["files"].toArray()) {
        QCOMPARE(f.toObject()["status"].toString(), "completed");
        for (const QJsonValue& v : f.toObject()["pieces"].toArray()) {
            const QJsonObject p = v.toObject();
            names << p["name"].toString();
            QCOMPARE(p["result"].toString(), "ok");
            // JSON numbers are doubles, so the size is turned back into a whole number before it
            // is compared with the file's.
            QCOMPARE(qint64(p["size"].toDouble()), QFileInfo(p["path"].toString()).size());
            QVERIFY(p["end"].toDouble() > p["start"].toDouble());
        }
    }
    names.sort();
    // Equality works in both directions: each reported piece exists, and the output folder holds
    // nothing the report leaves out. Bare names suffice because the pieces of both files lie
    // directly in out.
    QCOMPARE(names, tree(out));
    const QJsonArray vp = json["files"].toArray()[0].toObject()["pieces"].toArray();
    QCOMPARE(vp[0].toObject()["name"].toString(), "v_head.mp4");
    const QJsonArray vlog = json["files"].toArray()[0].toObject()["log"].toArray();
    QVERIFY(vlog.contains(QJsonValue("开始分割：共 4 个片段")));
    QVERIFY(vlog.contains(QJsonValue("分割完成：成功 4 个，失败 0 个")));
    QVERIFY(vp[0].toObject()["method"].toString() != "copy");  // the head is cut exactly
}

// Named points from a CSV list file: the pieces are named after its labels, in the report too.
void TestCli::list_names_the_pieces()
{
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v.mp4");
    QFile list(tmp.filePath("points.csv"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // The first row is a header and makes no piece. The points 0 and 4 cut the 6 s video into 0 -
    // 4 and 4 - 6.
    list.write("开始,标题\n0,开场\n4,结尾\n");
    // Closed before the run, as another process reads the file and would miss bytes still in the
    // buffer.
    list.close();
    const QString out = tmp.filePath("out");
    const QString report = tmp.filePath("report.json");

    const Run r = run_cli({"--mode", "list", "--list", list.fileName(), "--out", out, "--ffmpeg",
                           ffmpeg(), "--json", report, v});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("  v.mp4：切点来自列表文件 points.csv（UTF-8），共 2 段\n"), qPrintable(r.out));
    QCOMPARE(tree(out), (QStringList{"v_01 开场.mp4", "v_02 结尾.mp4"}));
    const QJsonArray pieces = read_json(report)["files"].toArray()[0].toObject()["pieces"].toArray();
    QCOMPARE(pieces[1].toObject()["name"].toString(), "v_02 结尾.mp4");
    // Fast mode is on by default, so a named piece is still a stream copy.
    QCOMPARE(pieces[1].toObject()["method"].toString(), "copy");
    QCOMPARE(read_json(report)["settings"].toObject()["mode"].toString(), "list");
}

// A skipped file, and pieces the engine fails to write: exit 1, the reasons in the report.
void TestCli::failures_exit_1()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v.mp4");
    const QString bad = copy_media(tmp, "text.mp4", "bad.mp4");
    const QString report = tmp.filePath("r.json");
    // A call starting with -y is one that writes a piece; only those fail. Other calls go on to
    // the real ffmpeg, so the self-check and the reading of the media succeed and the failure
    // comes while cutting.
    const QString failing = test_support::write_fake_engine(
        tmp, "ffmpeg", "[ \"$1\" = -y ] && { echo 'disk on fire' >&2; exit 1; }\nexec '" + ffmpeg() + "' \"$@\"");

    // One unreadable file is enough for exit 1, even in a dry run and beside a file that can be
    // planned.
    Run r = run_cli({"--seconds", "3", "--ffmpeg", ffmpeg(), "--dry-run", v, bad});
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.split('\n').contains("跳过：" + bad));

    // Accurate cutting without smart cut re-encodes each piece, which fixes the method expected in
    // the report. At 3 s a piece the 6 s video gives two, and both fail.
    r = run_cli({"--seconds", "3", "--accurate", "--no-smart-cut", "--ffmpeg", failing, "--json", report, v});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains("✔ v.mp4 → 成功 0 / 失败 2"), qPrintable(r.out));
    const QJsonObject piece = read_json(report)["files"].toArray()[0].toObject()["pieces"].toArray()[0].toObject();
    QCOMPARE(piece["result"].toString(), "failed");
    QCOMPARE(piece["method"].toString(), "re-encode");
    // The engine's own error text must reach the report, not just the fact that it failed.
    QVERIFY2(piece["reason"].toString().contains("disk on fire"), qPrintable(piece["reason"].toString()));
    QVERIFY(!QFileInfo::exists(tmp.filePath("_分割结果/v_part001.mp4")));
}

// Tells two cases apart: an engine path that does not exist stops the program before it prints
// anything on standard output, while one that starts but fails its self-check is reported there.
// Both exit with 3.
void TestCli::engine_missing_or_broken_exits_3()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v.mp4");
    Run r = run_cli({"--ffmpeg", tmp.filePath("nowhere/ffmpeg"), v});
    QCOMPARE(r.code, 3);
    QVERIFY(r.out.isEmpty());
    const QString broken = test_support::write_fake_engine(tmp, "ffmpeg", "echo 'cannot load libx264' >&2; exit 1");
    r = run_cli({"--ffmpeg", broken, v});
    QCOMPARE(r.code, 3);
    QVERIFY2(r.out.startsWith("[引擎自检未通过] "), qPrintable(r.out));
    // Only the script and the video remain, so no output folder was made before the engine was
    // checked.
    QCOMPARE(tree(tmp.path()), (QStringList{"ffmpeg", "v.mp4"}));
}

// Each row holds the arguments and the message expected, without the program name that
// bad_arguments puts in front.
void TestCli::bad_arguments_data()
{
    QTest::addColumn<QStringList>("args");  // "@" stands for the temporary folder
    QTest::addColumn<QString>("line");
    QTest::addRow("unknown option") << QStringList{"--colour", "red", "@/v.mp4"} << "未知选项 --colour（见 --help）";
    QTest::addRow("missing value") << QStringList{"@/v.mp4", "--seconds"} << "--seconds 缺少值（见 --help）";
    QTest::addRow("not a number") << QStringList{"--seconds", "ten", "@/v.mp4"} << "--seconds 要一个整数，收到的是「ten」";
    QTest::addRow("not a whole number") << QStringList{"--parts=2.5", "@/v.mp4"} << "--parts 要一个整数，收到的是「2.5」";
    QTest::addRow("below the range") << QStringList{"--parts", "1", "@/v.mp4"} << "--parts 的值要在 2 到 999 之间，收到的是 1";
    QTest::addRow("above the range") << QStringList{"--size-mb", "100000", "@/v.mp4"} << "--size-mb 的值要在 1 到 99999 之间，收到的是 100000";
    // The -1 must be read as the option's value, not as another option, for the range message to
    // appear.
    QTest::addRow("negative trim") << QStringList{"--trim-tail", "-1", "@/v.mp4"} << "--trim-tail 的值要在 0 到 99999 之间，收到的是 -1";
    QTest::addRow("lengths refused") << QStringList{"--mode", "manual", "--lengths", "10,abc", "@/v.mp4"} << "--lengths 读不出片段长度：「10,abc」（例如 10,30,60）";
    QTest::addRow("manual without lengths") << QStringList{"--mode", "manual", "@/v.mp4"} << "--mode manual 要用 --lengths 给出每段长度（例如 10,30,60）";
    QTest::addRow("unknown mode") << QStringList{"--mode", "fast", "@/v.mp4"} << "--mode 只能是 duration、equal、manual、size、scene 或 list，收到的是「fast」";
    QTest::addRow("list unreadable") << QStringList{"--mode", "list", "--list", "@/gone.txt", "@/v.mp4"} << "--list 读不出文件：「@/gone.txt」";
    QTest::addRow("unknown quality") << QStringList{"--quality", "best", "@/v.mp4"} << "--quality 只能是 high、medium 或 low（或 高/中/低），收到的是「best」";
    QTest::addRow("flag with a value") << QStringList{"--dry-run=yes", "@/v.mp4"} << "--dry-run 不带值";
    QTest::addRow("no input") << QStringList{"--seconds", "5"} << "没有给出要分割的文件或文件夹（见 --help）";
    // One missing path refuses the whole run, although the other file is there.
    QTest::addRow("missing file") << QStringList{"@/v.mp4", "@/gone.mp4"} << "找不到文件或文件夹：@/gone.mp4";
    // bad_arguments makes out as an empty folder, so the path is valid but holds nothing to cut.
    QTest::addRow("folder without media") << QStringList{"@/out"} << "给出的文件夹里没有视频或音频文件。";
    // v.mp4 is a file, so no folder can be made below it; the text in brackets is the system's own
    // error.
    QTest::addRow("output below a file") << QStringList{"--out", "@/v.mp4/x", "@/v.mp4"} << "无法创建输出目录：@/v.mp4/x（Not a directory）";
    QTest::addRow("system output folder") << QStringList{"--out", "/usr/share/x", "@/v.mp4"} << "输出目录不可用：不允许写入系统目录，请换一个位置。";
}

// One line on standard error, exit 2, nothing on standard output, and nothing touched (not even
// with an engine that would record being run).
void TestCli::bad_arguments()
{
    SKIP_WITHOUT_SH();
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    QTemporaryDir tmp;
    copy_media(tmp, "v6.mp4", "v.mp4");
    QDir().mkpath(tmp.filePath("out"));
    // If this engine is run at all it creates the file ran, and the listing taken afterwards no
    // longer matches.
    const QString engine = test_support::write_fake_engine(tmp, "ffmpeg", "touch '" + tmp.filePath("ran") + "'");
    for (QString& a : args)
        a.replace("@", tmp.path());
    line.replace("@", tmp.path());
    const QStringList before = tree(tmp.path());

    // The engine option goes first so that a row's last argument stays last; the missing value row
    // depends on --seconds having nothing after it.
    const Run r = run_cli(QStringList{"--ffmpeg", engine} + args);
    QCOMPARE(r.code, 2);
    // Comparing the whole text, not a part of it, proves that the message is the only line.
    QCOMPARE(r.err, "chengjian-cli：" + line + "\n");
    QCOMPARE(r.out, QString());
    QCOMPARE(tree(tmp.path()), before);
}

void TestCli::ctrl_c_data()
{
    QTest::addColumn<int>("presses");
    QTest::addRow("once: the piece under way finishes") << 1;
    QTest::addRow("twice: stop now") << 2;
}

// The engine is the real ffmpeg reading at its natural pace, so a re-encoded piece of 2 s takes
// about 2 s. Exit 130 either way; a piece on disk is whole, no unfinished file is left.
void TestCli::ctrl_c()
{
    SKIP_WITHOUT_SH();
    QFETCH(int, presses);
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v.mp4");
    // -re stands before the other arguments so that it applies to the input. Only calls that write
    // a piece are slowed; the rest run at full speed. exec replaces the shell, so the process the
    // program started is ffmpeg itself and a stop reaches it directly.
    const QString paced = test_support::write_fake_engine(
        tmp, "ffmpeg", "[ \"$1\" = -y ] && exec '" + ffmpeg() + "' -re \"$@\"\nexec '" + ffmpeg() + "' \"$@\"");
    const QString out = tmp.filePath("out");
    const QString report = tmp.filePath("r.json");

    QProcess p;
    p.start(CLI_PROGRAM, {"--seconds", "2", "--accurate", "--no-smart-cut", "--out", out, "--ffmpeg",
                          paced, "--json", report, v});
    QVERIFY(p.waitForStarted());
    QString stdout_text;
    // The first piece is being written.
    QTRY_VERIFY_WITH_TIMEOUT((stdout_text += QString::fromUtf8(p.readAllStandardOutput()),
                              stdout_text.contains("开始处理 1 个文件…")),
                             30000);
    // With a paced piece taking about 2 s, 0.7 s should land inside the first one. A second press
    // follows about 0.2 s later, still before that piece is done.
    QTest::qWait(700);
    for (int i = 0; i < presses; ++i) {
#ifndef Q_OS_WIN  // (skipped there above)
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
#endif
        // The pause keeps two presses apart; signals of the same kind sent at once may be merged
        // into one.
        QTest::qWait(200);
    }
    // (Stopping at once may end the program during the wait above.)
    QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(30000));
    // Adds what came after the earlier reads, since each read takes the text out of the buffer.
    stdout_text += QString::fromUtf8(p.readAllStandardOutput());
    // A normal exit shows that the program handled the signal itself and was not ended by it. 130
    // is the shell's usual code for an interrupt, 128 + 2.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 130);
    const QStringList lines = stdout_text.split('\n');
    QVERIFY(lines.contains("已请求取消…"));
    QCOMPARE(lines.contains("已请求立即停止…"), presses == 2);

    // The report is written after an interrupt too, and tells what became of each piece.
    const QJsonObject json = read_json(report);
    QCOMPARE(json["interrupted"].toBool(), true);
    QCOMPARE(json["exit_code"].toInt(), 130);
    const QJsonArray pieces = json["files"].toArray()[0].toObject()["pieces"].toArray();
    if (presses == 1) {
        // The two pieces that did not run are not counted as failures, so one of three done reads
        // 1 and 0.
        QVERIFY2(lines.contains("✔ v.mp4 → 成功 1 / 失败 0"), qPrintable(stdout_text));
        QCOMPARE(tree(out), QStringList{"v_part001.mp4"});
        QVERIFY(std::abs(test_support::ffprobe_duration(out + "/v_part001.mp4") - 2.0) < 0.2);
        QCOMPARE(pieces[0].toObject()["result"].toString(), "ok");
        QCOMPARE(pieces[1].toObject()["result"].toString(), "not_run");
    } else {
        // The piece being written is removed, leaving the output without files. It is reported as
        // aborted, unlike a piece that was not started, which is not_run.
        QCOMPARE(tree(out), QStringList{});
        QCOMPARE(pieces[0].toObject()["result"].toString(), "aborted");
    }
}

// Creates an application object without a user interface, so the tests need no display.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
