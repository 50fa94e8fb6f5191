// The run rules as a compiled engine (a real .exe on Windows) sees them: the argument list,
// standard input, the console, exit codes, an engine that cannot start, the lookup, and an
// engine that must not outlive the program.
#include "engine/ffmpeg_location.h"
#include "engine/ffmpeg_run.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

using test_support::compiled_fake_engine;
using test_support::process_alive;

// A file that is missing or cannot be opened reads as an empty string, so a fake engine that never
// wrote its record fails the comparison that follows.
QString read_text(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Ends a process without giving it a chance to react. On Windows OpenProcess returns null when the
// process is already gone, and a handle it does return must be closed.
void kill_process(qint64 pid)
{
#ifdef Q_OS_WIN
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
        TerminateProcess(h, 1);
        CloseHandle(h);
    }
#else
    ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

#ifdef Q_OS_WIN
const QString kExe = QStringLiteral("ffmpeg.exe");

// Tells whether where.exe is of any use here by asking for cmd. A where that cannot be started or
// does not finish within 10 s counts as finding nothing.
bool where_finds_nothing()
{
    QProcess p;
    p.start(QStringLiteral("where"), {QStringLiteral("cmd")});
    return !p.waitForFinished(10000) || p.readAllStandardOutput().trimmed().isEmpty();
}
#else
const QString kExe = QStringLiteral("ffmpeg");
#endif

}  // namespace

// Most tests build a fake engine from a list of script steps, run it through run_whole,
// run_streamed or ffmpeg_health, and check the result or a file the engine wrote about itself.
// Everything lives in temporary folders, so the tests share no state but the PATH that the lookup
// test changes.
class TestEngineProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arguments_arrive_verbatim();
    void stdin_is_the_null_device_without_console();
    void exit_codes_data();
    void exit_codes();
    void engine_that_cannot_start();
    void lookup_beside_the_program_then_search_path();
    void engine_dies_with_the_program();
};

void TestEngineProcess::arguments_arrive_verbatim()
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("args"));
    const QString engine = compiled_fake_engine(dir, QStringLiteral("ffmpeg"), {"args " + record});
    // Arguments that are easily damaged on the way: quotes, a backslash at the end, which could
    // escape a closing quote on a Windows command line, an empty argument, which vanishes when not
    // quoted, and characters a shell would interpret. None holds a line break, because the record
    // has one argument per line.
    const QStringList args{"-i", "C:\\clips\\a b.mp4", "say \"hi\"", "trailing\\", "folder with space\\",
                           "", "片段 😀.mkv", "%PATH% & ^ | > <", "-", "x\\\\\"y"};
    const RunResult r = run_whole(engine, args, Capture::both, 20000);
    QVERIFY2(r.exited(), qPrintable(r.error));
    QStringList got = read_text(record).split(QLatin1Char('\n'));
    // Every recorded argument ends in a line break, so the split leaves one empty piece at the
    // end. It is taken off here, before the comparison; the empty argument in the middle stays as
    // an entry of its own.
    QCOMPARE(got.takeLast(), QString());
    QCOMPARE(got, args);
}

void TestEngineProcess::stdin_is_the_null_device_without_console()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("stdin"));
    const QString console = dir.filePath(QStringLiteral("console"));
    const QString engine = compiled_fake_engine(dir, QStringLiteral("ffmpeg"),
                                                {"stdin " + in, "console " + console});
    const RunResult r = run_streamed(engine, {}, [](const QString&) {});
    QVERIFY2(r.exited(), qPrintable(r.error));
    // Reading standard input must hit the end at once. An engine that inherited the program's
    // input could wait for it or swallow it.
    QCOMPARE(read_text(in), QStringLiteral("0 bytes"));
    QCOMPARE(read_text(console), QStringLiteral("no console"));
}

void TestEngineProcess::exit_codes_data()
{
    QTest::addColumn<QStringList>("script");
    // 64 bits wide, because Windows exit codes are unsigned 32-bit numbers: 0xC0000135 is
    // 3221225781, which as a 32-bit int would turn into -1073741515.
    QTest::addColumn<qint64>("code");
    QTest::addColumn<bool>("healthy");
    QTest::addColumn<QString>("health");
    QTest::addRow("version line") << QStringList{"out ffmpeg version 5.1-fake Copyright", "exit 0"}
                                  << qint64(0) << true << "ffmpeg version 5.1-fake Copyright";
    // The run itself succeeds with code 0, yet the self-check must refuse an engine that printed
    // nothing.
    QTest::addRow("silent success") << QStringList{"exit 0"} << qint64(0) << false
                                    << "ffmpeg 无法正常运行（返回码 0）—— 多半被杀毒软件拦了，请把整个软件文件夹加入信任区后重试";
    QTest::addRow("failure") << QStringList{"out ffmpeg version 5.1", "exit 7"} << qint64(7) << false
                             << "ffmpeg 无法正常运行（返回码 7）—— 多半被杀毒软件拦了，请把整个软件文件夹加入信任区后重试";
#ifdef Q_OS_WIN
    // A DLL the engine needs is missing: the loader's status, written unsigned.
    QTest::addRow("0xC0000135") << QStringList{"exit 0xC0000135"} << qint64(3221225781) << false
                                << "ffmpeg 无法正常运行（返回码 3221225781）—— 多半被杀毒软件拦了，请把整个软件文件夹加入信任区后重试";
#endif
}

void TestEngineProcess::exit_codes()
{
    QFETCH(QStringList, script);
    QFETCH(qint64, code);
    QFETCH(bool, healthy);
    QFETCH(QString, health);
    QTemporaryDir dir;
    const QString engine = compiled_fake_engine(dir, QStringLiteral("ffmpeg"), script);
    // The engine runs twice: here for the bare exit code, then inside ffmpeg_health, whose verdict
    // and message must agree with it. Any exit code, also a non-zero one, still counts as a run
    // that exited.
    const RunResult r = run_streamed(engine, {}, [](const QString&) {});
    QVERIFY2(r.exited(), qPrintable(r.error));
    QCOMPARE(r.exit_code, code);
    const EngineHealth h = ffmpeg_health(engine);
    QCOMPARE(h.healthy, healthy);
    QCOMPARE(h.message, health);
}

void TestEngineProcess::engine_that_cannot_start()
{
    QTemporaryDir dir;
    // The name is right but the content is plain text, and on Unix the new file has no execute
    // permission either. The system refuses to start it, which must be told apart from an engine
    // that ran and failed.
    const QString engine = dir.filePath(kExe);
    QFile f(engine);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a program\n");
    // Closed before the run, so that the text is on disk and no open handle is in the way.
    f.close();
    const RunResult r = run_whole(engine, {QStringLiteral("-version")}, Capture::both, 20000);
    QCOMPARE(r.end, RunEnd::failed_to_start);
    const EngineHealth h = ffmpeg_health(engine);
    QVERIFY(!h.healthy);
    QVERIFY2(h.message.startsWith(QStringLiteral("ffmpeg 无法启动：")), qPrintable(h.message));
    QVERIFY(h.message.endsWith(QStringLiteral(" —— 多半被杀毒软件拦了，请把整个软件文件夹加入信任区后重试")));
}

void TestEngineProcess::lookup_beside_the_program_then_search_path()
{
    const QByteArray saved_path = qgetenv("PATH");
    QTemporaryDir app, on_path;
    const QString found_on_path = compiled_fake_engine(on_path, QStringLiteral("ffmpeg"), {"out ffmpeg version path"});
    // The test's folder goes in front of the old search path, so an ffmpeg installed on the
    // machine comes later and cannot win.
    qputenv("PATH", (QDir::toNativeSeparators(on_path.path()) + QDir::listSeparator()
                     + QString::fromLocal8Bit(saved_path)).toLocal8Bit());

    // Creates ffmpeg as well as ffmpeg/bin, the two folders the next engines are put into.
    QDir(app.path()).mkpath(QStringLiteral("ffmpeg/bin"));
    const QString in_bin = compiled_fake_engine(app, QStringLiteral("ffmpeg/bin/ffmpeg"), {});
    const QString in_folder = compiled_fake_engine(app, QStringLiteral("ffmpeg/ffmpeg"), {});
    QCOMPARE(get_ffmpeg_path_in(app.path()), QDir::toNativeSeparators(in_bin));

    // Removing the winner shows the next candidate; the check matters, since a file left behind
    // would make the next comparison meaningless.
    QVERIFY(QFile::remove(in_bin));
    QCOMPARE(get_ffmpeg_path_in(app.path()), QDir::toNativeSeparators(in_folder));

    QVERIFY(QFile::remove(in_folder));
    const QString looked_up = get_ffmpeg_path_in(app.path());
    // Put back before the remaining checks, because the skip or a failed comparison leaves the
    // function at once.
    qputenv("PATH", saved_path);
#ifdef Q_OS_WIN
    // Skips only when the lookup came back empty and where.exe cannot even find cmd. With a
    // working where.exe an empty result goes on to fail below.
    if (looked_up.isEmpty() && where_finds_nothing())
        QSKIP("this system's where.exe finds nothing, not even cmd (Wine's is a stub)");
#endif
    QCOMPARE(looked_up, QDir::toNativeSeparators(found_on_path));
    // The fake on the search path prints a version of its own, so this proves that the path found
    // leads to that very engine and that it runs.
    QCOMPARE(ffmpeg_health(looked_up).message, QStringLiteral("ffmpeg version path"));
}

// Three processes take part: this test, the holder program it starts, and the engine the holder
// runs. The engine writes its process id to a file and sleeps 30 s, so if it is gone within the 5
// s allowed at the end, it did not simply finish.
void TestEngineProcess::engine_dies_with_the_program()
{
    QTemporaryDir dir;
    const QString pid_file = dir.filePath(QStringLiteral("engine.pid"));
    const QString engine = compiled_fake_engine(dir, QStringLiteral("ffmpeg"),
                                                {"pid " + pid_file, "sleep 30000"});
    QProcess program;
    program.start(test_support::built_program(QStringLiteral(ENGINE_RUN_HOLDER)), {engine});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // The holder being started says nothing about the engine; the file is the sign that the engine
    // is running too.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pid_file), 20000);
    const qint64 pid = read_text(pid_file).toLongLong();
    // Text that is no number reads as 0, and signalling process 0 on Unix would hit the test's own
    // process group. This check keeps such a value from reaching kill_process.
    QVERIFY(pid > 0);
    QVERIFY(process_alive(pid));

    program.kill();  // SIGKILL; TerminateProcess on Windows: no clean-up code runs
    QVERIFY(program.waitForFinished());
    QTest::qWait(0);
    // Set up before the last check because a failure there returns at once; the guard then still
    // ends the engine, so it does not sleep on after the test.
    const auto cleanup = qScopeGuard([pid] { if (process_alive(pid)) kill_process(pid); });
    QTRY_VERIFY_WITH_TIMEOUT(!process_alive(pid), 5000);
}

QTEST_GUILESS_MAIN(TestEngineProcess)
#include "test_engine_process.moc"
