// A whole batch from the window in each of the five modes, fast and accurate, with and without
// trims, on real media with the real FFmpeg: the pieces written (names, durations), the planning
// lines in the log and the lines of each file's record.
#include "batch/batch_run.h"
#include "tests/ui/dialog_recorder.h"
#include "tests/ui/test_batch_support.h"
#include "tests/ui/window_wait.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>

using namespace batch_support;

using Durations = QList<double>;

// Each data row sets up a fresh window, runs one real batch and compares what the batch left
// behind with the row's expectations. The data slot fills the table and the test slot reads it
// back by column name, so the two must agree on names and types. Control goes from adding a copied
// source, through the mode and option controls, to the start button; the test then waits for
// planning and for cutting before it looks at files, log, task and stored record. The dialog hook
// is the state that outlives a row, so it is cleared after each one.
class TestBatchModes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each data row, also when a check has ended the row early, so no hook
    // reaches the next window.
    void cleanup() { set_dialog_hook({}); }
    void every_mode_data();
    void every_mode();
};

// The values streamed into a row must follow the order of the addColumn calls. Names and durations
// are parallel lists: every_mode reads both with the same index, so they need equal lengths.
void TestBatchModes::every_mode_data()
{
    QTest::addColumn<QString>("fixture");
    // The enum travels as an int and is cast back to SplitMode in every_mode.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("param");  // the mode's own control
    QTest::addColumn<int>("head");       // trim seconds; 0: box not ticked
    QTest::addColumn<int>("tail");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<Durations>("durations");
    QTest::addColumn<QString>("log_line");     // a planning line of the window's log (prefix)
    QTest::addColumn<QString>("record_line");  // a line of the file's record
    // Expected flag of the planned task. It is true here just for the fast duration and equal rows
    // with a trim; the untrimmed fast rows expect false although their pieces are stream copies
    // too.
    QTest::addColumn<bool>("body_copy");

    QTest::addRow("duration, fast: snapped to keyframes")
        << "v6.mp4" << int(SplitMode::duration) << "2" << 0 << 0 << true
        << QStringList{"v6_part001.mp4", "v6_part002.mp4", "v6_part003.mp4"} << Durations{2, 2, 2}
        << "  v6.mp4：切点已吸附到关键帧：3 段，首尾相接不重复（关键帧间隔 2.0~2.0 秒）"
        << "模式: 快速（流复制） | 格式: MP4 | 质量: 中" << false;
    // The body runs from 1 to 5 s, and a plain 2 s step would cut it at 3. The cut lands on the
    // keyframe at 2 instead, giving 1-2 and 2-5. The first part starts off a keyframe and is
    // encoded again; the second starts on one and is copied.
    QTest::addRow("duration, fast, trimmed: body copied from the keyframe on")
        << "v6.mp4" << int(SplitMode::duration) << "2" << 1 << 1 << true
        << QStringList{"v6_head.mp4", "v6_part002.mp4", "v6_part003.mp4", "v6_tail.mp4"}
        << Durations{1, 1, 3, 1}
        << "  v6.mp4：【测试版提速 v3.2】正文共 2 段：1 段直接搬数据（秒级），1 段因起点不是关键帧需重新压缩；片头/片尾严格按设定秒数（片头 1.0 秒、片尾 1.0 秒）。"
        << "片段 3/4: 00:00:02 - 00:00:05 (时长3.0s) -> v6_part003.mp4 (流拷贝-秒级)" << true;
    // Trimming 2 s leaves 2-6, halved at 4. Both halves start on keyframes, so both are copied,
    // while the head is still encoded again for an exact length.
    QTest::addRow("equal, fast, head trimmed on a keyframe")
        << "v6.mp4" << int(SplitMode::equal) << "2" << 2 << 0 << true
        << QStringList{"v6_head.mp4", "v6_part002.mp4", "v6_part003.mp4"} << Durations{2, 2, 2}
        << "  v6.mp4：【测试版提速 v3.2】正文共 2 段：2 段直接搬数据（秒级），0 段因起点不是关键帧需重新压缩；片头/片尾严格按设定秒数（片头 2.0 秒、片尾 无）。"
        << "片段 1/3: [片头] 00:00:00 - 00:00:02 (时长2.0s) -> v6_head.mp4 (重编码-精确切割)"
        << true;
    QTest::addRow("equal, accurate, mkv")
        << "v6.mkv" << int(SplitMode::equal) << "3" << 0 << 0 << false
        << QStringList{"v6_part001.mkv", "v6_part002.mkv", "v6_part003.mkv"} << Durations{2, 2, 2}
        << "" << "模式: 高级（重编码） | 格式: MKV | 质量: 中" << false;
    QTest::addRow("equal, fast, audio")
        << "a5.mp3" << int(SplitMode::equal) << "2" << 0 << 0 << true
        << QStringList{"a5_part001.mp3", "a5_part002.mp3"} << Durations{2.5, 2.5} << ""
        << "模式: 快速（流复制） | 格式: MP3 | 质量: 中" << false;
    // The manual numbers are piece lengths, not positions. From 1 s they give 1-2.5 and 2.5-4.5,
    // and the 0.5 s left before the tail at 5 becomes a piece of its own.
    QTest::addRow("manual, trimmed")
        << "v6.mp4" << int(SplitMode::manual) << "1.5,2" << 1 << 1 << true
        << QStringList{"v6_head.mp4", "v6_part002.mp4", "v6_part003.mp4", "v6_part004.mp4",
                       "v6_tail.mp4"}
        << Durations{1, 1.5, 2, 0.5, 1} << ""
        << "⚠ 手动分割使用输出寻址，每段从0开始解码以保证帧级精确" << false;
    QTest::addRow("size, fast: copied from the packets' sizes")
        << "v6.mp4" << int(SplitMode::size) << "1" << 0 << 0 << true
        << QStringList{"v6_part001.mp4"} << Durations{6} << ""
        << "按大小无损切割：按数据包的真实大小在关键帧处切开，每段不超过 1.0MB" << false;
    QTest::addRow("size, accurate")
        << "v6.mp4" << int(SplitMode::size) << "1" << 0 << 0 << false
        << QStringList{"v6_part001.mp4"} << Durations{6} << ""
        << "  目标大小: 1MB | 视频码率: 由总码率推算" << false;
    // Fast is ticked, yet the expected planning line says that the cuts switch to exact encoding.
    QTest::addRow("scene, after the question")
        << "scenes.mp4" << int(SplitMode::scene) << "" << 0 << 0 << true
        << QStringList{"scenes_part001.mp4", "scenes_part002.mp4", "scenes_part003.mp4",
                       "scenes_part004.mp4"}
        << Durations{3, 3, 3, 3}
        << "  scenes.mp4：关键帧分段改用「精确切割（重编码）」——切点落在画面变化处，流拷贝会在段首重复上一段画面。"
        << "检测逻辑: 画面差异超过灵敏度阈值即切断，切点多为视频关键帧(I帧)" << false;
    // The words "smart cut" in a row's name are what tick the smart cut box, so renaming a row can
    // change what it tests. Here 0-3 holds one whole keyframe interval, 0-2, which is copied; 2-3
    // is encoded again.
    QTest::addRow("equal, accurate, smart cut: keyframe intervals copied")
        << "v6.mp4" << int(SplitMode::equal) << "2" << 0 << 0 << false
        << QStringList{"v6_part001.mp4", "v6_part002.mp4"} << Durations{3, 3} << ""
        << "片段 1/2: 00:00:00 - 00:00:03 (时长3.0s) -> v6_part001.mp4 (智能剪切：无损 2.0s + 重编码 1.0s)"
        << false;
    // The second piece runs from 2.5 to 6: it is encoded up to the keyframe at 4 and copied from
    // there. The record shows its start as 00:00:02 because the fraction is dropped.
    QTest::addRow("manual, smart cut")
        << "v6.mp4" << int(SplitMode::manual) << "2.5" << 0 << 0 << true
        << QStringList{"v6_part001.mp4", "v6_part002.mp4"} << Durations{2.5, 3.5}
        << "" << "片段 2/2: 00:00:02 - 00:00:06 (时长3.5s) -> v6_part002.mp4 (智能剪切：重编码 1.5s + 无损 2.0s)"
        << false;
    QTest::addRow("scene, smart cut: cuts on keyframes copied")
        << "scenes.mp4" << int(SplitMode::scene) << "" << 0 << 0 << true
        << QStringList{"scenes_part001.mp4", "scenes_part002.mp4", "scenes_part003.mp4",
                       "scenes_part004.mp4"}
        << Durations{3, 3, 3, 3} << ""
        << "片段 2/4: 00:00:03 - 00:00:06 (时长3.0s) -> scenes_part002.mp4 (智能剪切：无损 3.0s)" << false;
    // The scene cuts at 3, 6 and 9 stay where they are; the trims only shorten the outer scenes,
    // so the body 1-11 gives 2, 3, 3 and 2 s.
    QTest::addRow("scene, trimmed, accurate")
        << "scenes.mp4" << int(SplitMode::scene) << "" << 1 << 1 << false
        << QStringList{"scenes_head.mp4", "scenes_part002.mp4", "scenes_part003.mp4",
                       "scenes_part004.mp4", "scenes_part005.mp4", "scenes_tail.mp4"}
        << Durations{1, 2, 3, 3, 2, 1} << ""
        << "片段 6/6: [片尾] 00:00:11 - 00:00:12 (时长1.0s) -> scenes_tail.mp4 (重编码-精确切割)"
        << false;
    // Without the move the pieces would last 2.2, 1.7 and 2.1 s, hardly outside the duration
    // tolerance, so the planning line is the stronger proof that the cuts moved.
    QTest::addRow("list, pasted, fast: cuts on the nearest keyframes")
        << "v6.mp4" << int(SplitMode::list) << "00:00 开场\n00:02.2 第二部分\n00:03.9 尾声" << 0 << 0 << true
        << QStringList{"v6_01 开场.mp4", "v6_02 第二部分.mp4", "v6_03 尾声.mp4"} << Durations{2, 2, 2}
        << "  v6.mp4：快速模式：切点移到最近的关键帧上（00:00:02.2 → 00:00:02，00:00:03.9 → 00:00:04）"
        << "模式: 按章节/列表（快速：流复制） | 格式: MP4 | 质量: 中" << false;
    // With the list left empty, the cuts come from the file's chapters, at 1.234 and 3.456 s.
    QTest::addRow("list, chapters, accurate, smart cut")
        << "chapters.mkv" << int(SplitMode::list) << "" << 0 << 0 << false
        << QStringList{"chapters_01 开场.mkv", "chapters_02 第二部分：A=B; C#1 ＼ 完.mkv",
                       "chapters_03 尾声 ／ 片尾？.mkv"}
        << Durations{1.234, 2.222, 1.544} << "  chapters.mkv：切点来自文件自带的章节，共 3 段"
        << "模式: 按章节/列表（精确切割） | 格式: MKV | 质量: 中" << false;
}

void TestBatchModes::every_mode()
{
    QFETCH(QString, fixture);
    QFETCH(int, mode);
    QFETCH(QString, param);
    QFETCH(int, head);
    QFETCH(int, tail);
    QFETCH(bool, fast);
    QFETCH(QStringList, names);
    QFETCH(Durations, durations);
    QFETCH(QString, log_line);
    QFETCH(QString, record_line);
    QFETCH(bool, body_copy);

    QTemporaryDir tmp;
    const QString source = copy_media(tmp, fixture, "src/" + fixture);
    MainWindow w(real_ffmpeg());
    w._add({source});
    // Adding a file starts background work; the controls are set only once it has settled.
    WAIT_IDLE(w);
    const SplitMode m = SplitMode(mode);
    w.mode_btns[m]->setChecked(true);
    switch (m) {
    case SplitMode::duration: w.seg_spin->setValue(param.toInt()); break;
    case SplitMode::equal: w.parts_spin->setValue(param.toInt()); break;
    case SplitMode::manual: w.manual_edit->setText(param); break;
    case SplitMode::size: w.size_spin->setValue(param.toInt()); break;
    case SplitMode::scene: break;
    case SplitMode::list: w.list_edit->setPlainText(param); break;
    }
    w.trim_head->setChecked(head > 0);
    w.trim_head_s->setValue(head);
    w.trim_tail->setChecked(tail > 0);
    w.trim_tail_s->setValue(tail);
    w.fast->setChecked(fast);
    // Rows without smart cut show the behaviour and texts of the program without it.
    w.smart_cut->setChecked(QString(QTest::currentDataTag()).contains("smart cut"));

    // The recorder has to exist before the click, since scene mode may ask its question during the
    // start.
    DialogRecorder dialogs;
    if (m == SplitMode::scene)
        dialogs.answers << DialogReply{true, {}};
    // Adding the file may already have logged lines; this count lets the checks below see only
    // those of the batch.
    const int before = log_lines(w).size();
    w.start_btn->click();
    // This wait covers the planning after the click; the next one, with its longer limit, covers
    // the cutting itself.
    WAIT_IDLE(w);
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 60000);

    const QStringList lines = log_lines(w).mid(before);
    const QString outdir = tmp.filePath("src/_分割结果");
    // The whole list is compared, so a leftover or extra file fails the row as well as a missing
    // one.
    QCOMPARE(files_in(outdir), names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const double d = test_support::ffprobe_duration(QDir(outdir).filePath(names[i]));
        // Container and frame rounding keep real durations from matching exactly, hence the 0.3 s
        // tolerance.
        QVERIFY2(qAbs(d - durations[i]) < 0.3,
                 qPrintable(names[i] + " lasts " + QString::number(d)));
    }
    // An empty log_line means that the row expects nothing particular from planning.
    if (!log_line.isEmpty()) {
        const bool found = std::any_of(lines.begin(), lines.end(),
                                       [&](const QString& l) { return l.startsWith(log_line); });
        QVERIFY2(found, qPrintable(lines.join('\n')));
    }
    QCOMPARE(w._tasks.size(), 1);
    QCOMPARE(w._tasks[0].body_copy, body_copy);
    // Both size rows ask for 1 MB, so the 1 is fixed here; a size row with another target would
    // need this line changed.
    QCOMPARE(w._tasks[0].target_mb, m == SplitMode::size ? 1 : 0);
    // The streams come from the duration probe of the batch start, so the cut runs need no
    // probe of their own.
    QVERIFY(w._tasks[0].source_info);
    QVERIFY(!w._tasks[0].source_info->streams.isEmpty());
    // Records are keyed by the task's position in the batch, padded to three digits; the single
    // file is w000.
    const std::optional<ProgressRecord> record = w.batch->store().record("w000");
    QVERIFY(record);
    // Unlike the planning line, which is matched as a prefix, this must equal a whole line of the
    // record.
    QVERIFY2(record->log.contains(record_line), qPrintable(record->log.join('\n')));
    // Folders are shown as the system writes them (backslashes on Windows).
    QCOMPARE(record->log.at(1), "输出目录：" + QDir::toNativeSeparators(outdir));
    QVERIFY(lines.contains(QString("✔ %1 → 成功 %2 / 失败 0").arg(fixture).arg(names.size())));
    QCOMPARE(lines.last(), QString("任务结束：全部完成"));
    QCOMPARE(w.bar->value(), 100);
    // The last dialog is taken because a scene row can have recorded its question first.
    QCOMPARE(dialogs.seen.last().kind, DialogKind::completion);
    QCOMPARE(dialogs.seen.last().text, "分割完成。输出目录：\n" + QDir::toNativeSeparators(outdir));
}

QTEST_MAIN(TestBatchModes)
#include "test_batch_modes.moc"
