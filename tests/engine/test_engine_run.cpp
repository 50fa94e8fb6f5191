// The run rules every FFmpeg run follows: line splitting, decoding, time-outs, exit codes.
#include "engine/ffmpeg_location.h"
#include "engine/ffmpeg_run.h"
#include "engine/keyframes.h"
#include "engine/line_splitter.h"
#include "engine/media_streams.h"
#include "engine/path_rules.h"
#include "engine/probe.h"
#include "engine/scene_detection.h"
#include "engine/text_format.h"
#include "tests/support/test_support.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTest>

// The first tests need no engine: they feed LineSplitter and check the number, text and path
// helpers. The later ones run shell scripts or compiled fakes through run_whole, which collects
// all output, and run_streamed, which hands over lines as they come, and check how each run ended.
class TestEngineRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitter_data();
    void splitter();
    void splitter_keeps_utf8_whole_across_chunks();
    void fixed_decimal_rounds_ties_to_even();
    void left_chars_counts_code_points();
    void windows_normalisation_data();
    void windows_normalisation();
    void whole_read_captures_and_times_out();
    void streamed_read_gives_cr_lines();
    void exit_code_and_crash();
    void default_time_outs();
    void abort_scope_stops_whole_reads_and_streamed_time_out();
};

// Each row lists the chunks as they might arrive from a pipe and the lines expected from all of
// them together, including what finish returns.
void TestEngineRun::splitter_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("lines");
    QTest::addRow("lf") << QList<QByteArray>{"a\nb\n"} << QStringList{"a", "b"};
    QTest::addRow("lone cr") << QList<QByteArray>{"frame=1\rframe=2\r"} << QStringList{"frame=1", "frame=2"};
    QTest::addRow("crlf one line") << QList<QByteArray>{"a\r\nb\r\n"} << QStringList{"a", "b"};
    // The CR at the end of a chunk ends line a; the LF opening the next chunk belongs to the same
    // line ending and must not add an empty line. So the splitter has to remember a CR from one
    // feed to the next.
    QTest::addRow("crlf split across chunks") << QList<QByteArray>{"a\r", "\nb\r", "\n"} << QStringList{"a", "b"};
    QTest::addRow("line across chunks") << QList<QByteArray>{"ti", "me=1", "\n"} << QStringList{"time=1"};
    QTest::addRow("blank lines kept") << QList<QByteArray>{"\n\n"} << QStringList{"", ""};
    // Only a CR followed by LF is one line ending. Two CRs are two, with an empty line between,
    // and b comes from finish because nothing ends it.
    QTest::addRow("cr cr") << QList<QByteArray>{"a\r\rb"} << QStringList{"a", "", "b"};
    QTest::addRow("unterminated tail") << QList<QByteArray>{"x\ny"} << QStringList{"x", "y"};
    // A byte that is not valid UTF-8 becomes U+FFFD and the rest of the line survives. The literal
    // is in two pieces because "\xffb" would be read as one longer hex escape.
    QTest::addRow("invalid utf8") << QList<QByteArray>{"a\xff" "b\n"} << QStringList{QStringLiteral("a\uFFFDb")};
}

void TestEngineRun::splitter()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, lines);
    LineSplitter s;
    QStringList got;
    for (const QByteArray& c : chunks)
        got += s.feed(c);
    // feed returns only lines whose ending has been seen; finish must follow the last chunk to
    // give up an unterminated rest.
    got += s.finish();
    QCOMPARE(got, lines);
}

void TestEngineRun::splitter_keeps_utf8_whole_across_chunks()
{
    const QByteArray text = QStringLiteral("片段完成\n").toUtf8();
    LineSplitter s;
    QStringList got;
    // Each of these characters takes three bytes in UTF-8, so almost every call ends inside one.
    // Decoding chunk by chunk would give replacement characters; the bytes must be gathered until
    // the line ends. finish is not needed, as the text ends in a line break.
    for (char c : text)
        got += s.feed(QByteArray(1, c));
    QCOMPARE(got, QStringList{QStringLiteral("片段完成")});
}

void TestEngineRun::fixed_decimal_rounds_ties_to_even()
{
    // 1.25, 1.75 and 0.125 are exact in binary, so they are true ties and go to the even digit:
    // 1.2, 1.8 and 0.12. Rounding half up would give 1.3 and 0.13. Negative zero keeps its sign.
    QCOMPARE(fixed_decimal(1.25, 1), QStringLiteral("1.2"));
    QCOMPARE(fixed_decimal(1.75, 1), QStringLiteral("1.8"));
    QCOMPARE(fixed_decimal(0.125, 2), QStringLiteral("0.12"));
    QCOMPARE(fixed_decimal(-0.0, 1), QStringLiteral("-0.0"));
    QCOMPARE(round_decimals(10.004, 2), 10.0);
    QCOMPARE(round_decimals(12.006, 2), 12.01);
    QCOMPARE(round_decimals(2.0004, 3), 2.0);
}

void TestEngineRun::left_chars_counts_code_points()
{
    // The emoji is one code point but two UTF-16 units, so the string has size 4. Two characters
    // from the left are three units; a plain left(2) would cut the emoji in half. A count beyond
    // the end gives the whole string.
    const QString s = QStringLiteral("a😀b");
    QCOMPARE(left_chars(s, 2), QStringLiteral("a😀"));
    QCOMPARE(left_chars(s, 1), QStringLiteral("a"));
    QCOMPARE(left_chars(s, 10), s);
}

void TestEngineRun::windows_normalisation_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addRow("slashes") << "C:/v/a.mp4" << "C:\\v\\a.mp4";
    QTest::addRow("backslashes") << "C:\\v\\a.mp4" << "C:\\v\\a.mp4";
    QTest::addRow("case kept") << "C:\\V\\A.MP4" << "C:\\V\\A.MP4";
    QTest::addRow("doubled") << "c:\\\\windows//temp" << "c:\\windows\\temp";
    QTest::addRow("dots") << "C:\\a\\.\\b\\..\\c" << "C:\\a\\c";
    // Nothing lies above a drive's root, so the ".." is dropped there.
    QTest::addRow("dotdot at root") << "C:\\..\\x" << "C:\\x";
    // The first ".." cancels a; the second has nothing left to cancel and stays, because a
    // relative path may lead upwards.
    QTest::addRow("relative") << "a/../../b" << "..\\b";
    // The doubled separator at the front marks a network share and is kept, while the one after
    // the share name shrinks to a single backslash.
    QTest::addRow("unc") << "//server/share//x/./y" << "\\\\server\\share\\x\\y";
    QTest::addRow("empty") << "" << ".";
}

void TestEngineRun::windows_normalisation()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(normalize_windows_path(in), out);
}

void TestEngineRun::whole_read_captures_and_times_out()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    const QString both = test_support::write_fake_engine(dir, QStringLiteral("both"),
        QStringLiteral("echo out-text; echo err-text >&2; exit 3"));
    RunResult r = run_whole(both, {}, Capture::both, 5000);
    QVERIFY(r.exited());
    QCOMPARE(r.exit_code, 3);
    QCOMPARE(r.out, QStringLiteral("out-text\n"));
    QCOMPARE(r.err, QStringLiteral("err-text\n"));

    // The script still writes to both channels; with stderr_only its standard output must not turn
    // up in the result.
    r = run_whole(both, {}, Capture::stderr_only, 5000);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err, QStringLiteral("err-text\n"));

    // exec makes sleep replace the shell, so no child is left behind holding the output pipes open
    // when the run is ended. The 10 s bound below is generous for a slow machine, yet well short
    // of the 30 s sleep.
    const QString hang = test_support::write_fake_engine(dir, QStringLiteral("hang"),
        QStringLiteral("exec sleep 30"));
    QElapsedTimer t;
    t.start();
    r = run_whole(hang, {}, Capture::both, 300);
    QCOMPARE(r.end, RunEnd::timed_out);
    QVERIFY(t.elapsed() < 10000);

    r = run_whole(dir.filePath(QStringLiteral("missing")), {}, Capture::both, 1000);
    QCOMPARE(r.end, RunEnd::failed_to_start);
    QVERIFY(!r.error.isEmpty());
}

void TestEngineRun::streamed_read_gives_cr_lines()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    // printf turns \r into a real CR. The pause makes it likely that the first line arrives in a
    // chunk of its own, the second line ends in CRLF, and "done" has no ending, so it is delivered
    // only when the output closes. Only standard error is read as lines.
    const QString prog = test_support::write_fake_engine(dir, QStringLiteral("prog"),
        QStringLiteral("printf 'frame=1 time=00:00:01.00\\r' >&2; sleep 0.2;"
                       "printf 'frame=2 time=00:00:02.00\\r\\n' >&2; printf 'done' >&2; echo stdout-ignored"));
    QStringList lines;
    const RunResult r = run_streamed(prog, {}, [&](const QString& l) { lines << l; });
    QVERIFY(r.exited());
    QCOMPARE(r.exit_code, 0);
    QCOMPARE(lines, (QStringList{"frame=1 time=00:00:01.00", "frame=2 time=00:00:02.00", "done"}));
}

void TestEngineRun::exit_code_and_crash()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    // The shell kills itself with a signal and so leaves no exit code of its own; this must be
    // reported as a crash, not as an exit.
    const QString crash = test_support::write_fake_engine(dir, QStringLiteral("crash"),
        QStringLiteral("kill -9 $$"));
    const RunResult r = run_streamed(crash, {}, [](const QString&) {});
    QCOMPARE(r.end, RunEnd::crashed);

    std::atomic_bool abort{false};
    const QString slow = test_support::write_fake_engine(dir, QStringLiteral("slow"),
        QStringLiteral("echo started >&2; exec sleep 30"));
    QElapsedTimer t;
    t.start();
    // The flag is set from inside the line callback, on the engine's first line, so the run must
    // notice it after handing over a line and not only before starting.
    const RunResult a = run_streamed(slow, {}, [&](const QString&) { abort = true; }, &abort);
    QCOMPARE(a.end, RunEnd::aborted);
    QVERIFY(t.elapsed() < 10000);
}

// The bounds the program promises for each kind of run: the self-check 25 s, a look at a file's
// header 30 s, counting packets, listing keyframes and detecting scenes 900 s each, the
// search-path lookup 5 s.
void TestEngineRun::default_time_outs()
{
    // The runs in this file that are meant to time out pass short limits of their own, so a
    // changed default shows only here.
    QCOMPARE(FFMPEG_HEALTH_TIMEOUT_MS, 25000);
    QCOMPARE(PROBE_TIMEOUT_MS, 30000);
    QCOMPARE(PACKET_COUNT_TIMEOUT_MS, 900000);
    QCOMPARE(KEYFRAME_TIMEOUT_MS, 900000);
    QCOMPARE(WHERE_LOOKUP_TIMEOUT_MS, 5000);
    QCOMPARE(SCENE_TIMEOUT_MS, 900000);
}

// A run on a thread under an AbortScope ends as soon as the flag is set, though its own time-out
// is far; a streamed read with a time-out ends there.
void TestEngineRun::abort_scope_stops_whole_reads_and_streamed_time_out()
{
    QTemporaryDir dir;
    const QString slow = test_support::compiled_fake_engine(dir, QStringLiteral("slow"), {"sleep 30000"});
    std::atomic_bool abort{false};
    RunResult whole;
    QThread* thread = QThread::create([&] {
        // The scope is made inside the thread's function because it covers runs on the thread that
        // creates it; run_whole itself is given no flag.
        const AbortScope scope(&abort);
        whole = run_whole(slow, {}, Capture::both, 900000);
    });
    QElapsedTimer t;
    t.start();
    thread->start();
    // Gives the thread time to start the engine, so that the flag is raised in the middle of the
    // run.
    QTest::qWait(200);
    abort = true;
    QVERIFY(thread->wait(5000));
    // Deleted only after wait has reported the end, as destroying a running QThread aborts the
    // program. That wait also makes it safe to read whole on this thread.
    delete thread;
    QCOMPARE(whole.end, RunEnd::aborted);
    QVERIFY(t.elapsed() < 5000);

    // Without a scope nothing is aborted; the run ends at its time-out.
    const RunResult timed = run_whole(slow, {}, Capture::both, 200);
    QCOMPARE(timed.end, RunEnd::timed_out);

    t.restart();
    // The null pointer means no abort flag; it is passed only to reach the time-out that comes
    // after it.
    const RunResult streamed = run_streamed(slow, {}, [](const QString&) {},
                                           static_cast<const std::atomic_bool*>(nullptr), 300);
    QCOMPARE(streamed.end, RunEnd::timed_out);
    QVERIFY(t.elapsed() < 5000);
}

QTEST_GUILESS_MAIN(TestEngineRun)
#include "test_engine_run.moc"
