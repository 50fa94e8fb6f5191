// Starting a batch from the window: the refusals before anything is planned, each with its box,
// and the four reasons a file is left out, each with its log lines, while the other files are cut.
#include "tests/ui/dialog_recorder.h"
#include "tests/ui/test_batch_support.h"
#include "tests/ui/window_wait.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

using namespace batch_support;

// Drives the start button of a MainWindow and checks both what the user is told and what gets
// planned. The usual path is to build the window with a real, fake or empty engine path, add
// files, wait, note the log as it stands, set up a DialogRecorder and click. The recorder has to
// exist before the click, since it answers the boxes that the click opens. A refusal shows in
// dialogs.seen and is expected to leave w.batch unset. A partial start shows in the new log lines
// and in w._tasks, and the pieces on disk are compared once batch_over holds.
class TestBatchStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void empty_list();
    void missing_engine();
    void broken_engine();
    void output_folder_refused_data();
    void output_folder_refused();
    void manual_mode_with_empty_field();
    void unreadable_file_is_skipped();
    void files_judged_by_their_streams();
    void scene_question_answered_no();
    void start_is_not_entered_twice();
    void scene_mode_check_order();
    void scene_detection_finds_nothing();
    void scene_file_added_after_detection();
    void default_output_folder_blocked();
    void trimmed_copy_plan_error();
};

void TestBatchStart::empty_list()
{
    MainWindow w(real_ffmpeg());
    WAIT_IDLE(w);
    const QString before = w.log->toPlainText();
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::information);
    QCOMPARE(dialogs.seen[0].title, QString("提示"));
    QCOMPARE(dialogs.seen[0].text, QString("请先添加文件。"));
    QCOMPARE(w.log->toPlainText(), before);
    QVERIFY(!w.batch);
}

void TestBatchStart::missing_engine()
{
    MainWindow w(QString{});
    // One file is added so that the refusal met here is the one for the engine and not the one for
    // an empty list.
    w._add({test_support::media("v6.mp4")});
    WAIT_IDLE(w);
    const QString before = w.log->toPlainText();
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::warning);
    QCOMPARE(dialogs.seen[0].title, QString("缺少引擎"));
    QCOMPARE(dialogs.seen[0].text,
             QString("未找到 ffmpeg.exe，请确认 ffmpeg 文件夹与程序放在一起（ffmpeg\\bin\\ffmpeg.exe）。"));
    QCOMPARE(w.log->toPlainText(), before);
}

void TestBatchStart::broken_engine()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString engine = test_support::write_fake_engine(tmp, "ffmpeg", "exit 3");
    MainWindow w(engine);
    w._add({test_support::media("v6.mp4")});
    WAIT_IDLE(w);
    // Counting the lines after WAIT_IDLE leaves out what the window logged at its own start and
    // for the added file, so mid(before) holds just the lines that the click caused. The later
    // tests use the same count.
    const int before = log_lines(w).size();
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    const QString message =
        "ffmpeg 无法正常运行（返回码 3）—— 多半被杀毒软件拦了，请把整个软件文件夹加入信任区后重试";
    QCOMPARE(log_lines(w).mid(before), QStringList{"[引擎自检未通过] " + message});
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::warning);
    QCOMPARE(dialogs.seen[0].title, QString("引擎无法运行"));
    QCOMPARE(dialogs.seen[0].text, message);
    QVERIFY(!w.batch);
}

// Rows for output_folder_refused, which QtTest pairs with this function by the _data ending and
// runs once per row. Each row gives the text typed into the field and the box it has to lead to.
void TestBatchStart::output_folder_refused_data()
{
    QTest::addColumn<QString>("folder");  // {tmp} stands for a temporary folder
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString relative_text =
        "输出目录要填完整路径。\n\n也可以点右边的「选择…」挑一个文件夹，或者留空（默认放到源文件同目录下的「_分割结果」）。";
    QTest::addRow("relative") << "out" << "输出目录无效" << relative_text;
    QTest::addRow("relative with blanks") << "  out/x \t" << "输出目录无效" << relative_text;
#ifdef Q_OS_WIN
    // On Windows a path that begins with a backslash but has no drive letter depends on the
    // current drive, so it does not count as a full path.
    QTest::addRow("a folder on this drive without its letter") << "\\Users\\x" << "输出目录无效" << relative_text;
    QTest::addRow("system folder") << " C:\\Windows\\澄剪测试 " << "输出目录不可用"
                                   << "不允许写入系统目录，请换一个位置。";
#else
    QTest::addRow("windows text is relative here") << "C:\\Users\\x" << "输出目录无效" << relative_text;
    // The text begins with a slash only once the blank in front is dropped. Judged with the blank
    // it would be relative and end in the other box, so this row also shows that trimming comes
    // before the check.
    QTest::addRow("system folder") << " /usr/share/澄剪测试 " << "输出目录不可用"
                                   << "不允许写入系统目录，请换一个位置。";
#endif
    // file.txt is a regular file, so no folder can be made beneath it. The system's own reason,
    // Not a directory, is expected in the middle of the box's text.
    QTest::addRow("a file in the way")
        << "{tmp}/file.txt/sub" << "无法创建输出目录"
        << "创建这个目录失败了：\n{tmp}/file.txt/sub\n\nNot a directory\n\n建议：留空（默认放到源文件同目录），或点「选择…」挑一个已有的文件夹。";
}

void TestBatchStart::output_folder_refused()
{
    QFETCH(QString, folder);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QTemporaryDir tmp;
    QFile in_the_way(tmp.filePath("file.txt"));
    QVERIFY(in_the_way.open(QIODevice::WriteOnly));
    in_the_way.close();
    folder.replace("{tmp}", tmp.path());
    text.replace("{tmp}", tmp.path());
    // A relative path such as "out" would be created under the current folder. Moving that folder
    // into tmp makes such a slip show in the entry list below and keeps it out of the real working
    // folder.
    const QString old_cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));

    MainWindow w(real_ffmpeg());
    // The source sits in src so that a default output folder, which is made beside the source,
    // would be seen apart from tmp's own entries.
    w._add({copy_media(tmp, "v6.mp4", "src/v6.mp4")});
    WAIT_IDLE(w);
    w.out_edit->setText(folder);
    const QString before = w.log->toPlainText();
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    // Set back before the comparisons, because a failing QCOMPARE returns from the function at
    // once, and before tmp is removed with the current folder inside it.
    QDir::setCurrent(old_cwd);

    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::warning);
    QCOMPARE(dialogs.seen[0].title, title);
    QCOMPARE(dialogs.seen[0].text, text);
    QCOMPARE(w.log->toPlainText(), before);
    QVERIFY(!w.batch);
    // Nothing created: neither the folder nor any default output folder.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"file.txt", "src"}));
    QCOMPARE(QDir(tmp.filePath("src")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"v6.mp4"});
}

// Video and audio meet the same refusal: neither file gets a task, so each has its own line and
// the closing line tells that nothing is left to run. The box comes once, not once per file.
void TestBatchStart::manual_mode_with_empty_field()
{
    MainWindow w(real_ffmpeg());
    w._add({test_support::media("v6.mp4"), test_support::media("a5.mp3")});
    WAIT_IDLE(w);
    w.mode_btns[SplitMode::manual]->setChecked(true);
    w.manual_edit->setText("");
    const int before = log_lines(w).size();
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    QCOMPARE(log_lines(w).mid(before),
             (QStringList{"跳过 v6.mp4：未生成片段 —— 「手动时间点」是空的，请填写切点（例如 10,30,60）",
                          "跳过 a5.mp3：未生成片段 —— 「手动时间点」是空的，请填写切点（例如 10,30,60）",
                          "—— 没有任何可执行的任务，已停止。原因见上面「跳过…」那几行。"}));
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::information);
    QCOMPARE(dialogs.seen[0].title, QString("没法开始分割"));
    QCOMPARE(dialogs.seen[0].text,
             QString("这次没能生成要切的片段，下面日志框里已经写明每个文件的原因。\n\n常见三种情况：\n"
                     "· 读不出视频时长 ⇒ 文件可能损坏、格式特殊或没下载完\n"
                     "· 选了「手动时间点」但没填切点 ⇒ 请填写，例如 10,30,60\n"
                     "· 选了「按大小」但读不到码率 ⇒ 请改用「按时长」或「等分」\n\n"
                     "把日志框里的内容截图发给客服，我们可以直接定位。"));
    QVERIFY(!w.batch);
    QVERIFY(w.start_btn->isEnabled());
    // The files' durations were measured again on the way.
    QVERIFY(qAbs(w.files[0].dur - 6.0) < 0.1);
}

void TestBatchStart::unreadable_file_is_skipped()
{
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "v6.mp4");
    const QString bad = copy_media(tmp, "text.mp4", "text.mp4");
    const QString a = copy_media(tmp, "a5.mp3", "a5.mp3");
    const QString engine = real_ffmpeg();
    MainWindow w(engine);
    w._add({v, bad, a});
    WAIT_IDLE(w);
    // Two seconds a piece: the 6 s video gives 0-2, 2-4 and 4-6, and the sound of about 5 s gives
    // 0-2, 2-4 and a shorter rest, hence three pieces from each.
    w.seg_spin->setValue(2);
    const int before = log_lines(w).size();
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);

    const QStringList lines = log_lines(w).mid(before);
    const qsizetype at = lines.indexOf("跳过：" + bad);
    QVERIFY2(at >= 0, qPrintable(lines.join('\n')));
    QCOMPARE(lines.mid(at + 1, 2),
             (QStringList{"    原因：读不出这个文件的时长。建议先用播放器确认能正常播放；若播放正常仍不行，请把这一行日志截图发客服。",
                          "    诊断：引擎=" + engine + " ｜ 文件大小=20.0B"}));
    QCOMPARE(lines.last(), QString("开始处理 2 个文件…"));
    // Each file's planning lines in list order: the first file's, the second's ending in its
    // skip, the third file's.
    int file = 0;
    // Each line is given the list position of its file: 0, 2, or 1 for whatever carries neither
    // prefix, which covers the skip with its indented reason. The position may repeat but not
    // fall, so 0 1 1 1 2 passes and 0 2 1 fails. The last line speaks for the whole batch and is
    // left out.
    for (qsizetype i = 0; i < lines.size() - 1; ++i) {
        const int of = lines[i].startsWith("  v6.mp4：") ? 0
                       : lines[i].startsWith("  a5.mp3：") ? 2
                                                         : 1;
        QVERIFY2(of >= file, qPrintable(lines.join('\n')));
        file = of;
    }
    QCOMPARE(lines.at(at - 1), QString("  text.mp4：读不出时长（文件可能损坏、格式特殊或没下载完）"));
    QCOMPARE(w._tasks.size(), 2);
    // The id carries the place in the file list, not the place among the tasks: the skipped file
    // would have been w001, so the third file is still w002.
    QCOMPARE(w._tasks[0].task_id, QString("w000"));
    QCOMPARE(w._tasks[1].task_id, QString("w002"));
    QCOMPARE(w._tasks[1].filepath, a);
    // The planning is done by now but the cutting is still going on, so starting is barred and
    // cancelling is possible.
    QVERIFY(!w.start_btn->isEnabled());
    QVERIFY(w.cancel_btn->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 30000);
    QCOMPARE(files_in(tmp.filePath("_分割结果")),
             (QStringList{"a5_part001.mp3", "a5_part002.mp3", "a5_part003.mp3", "v6_part001.mp4",
                          "v6_part002.mp4", "v6_part003.mp4"}));
    QVERIFY(log_lines(w).contains("✔ v6.mp4 → 成功 3 / 失败 0"));
    QVERIFY(log_lines(w).contains("✔ a5.mp3 → 成功 3 / 失败 0"));
}

// An .ogg that holds Theora is cut as a video (Theora and Vorbis pieces), an MP3 with a cover stays
// audio, and an .mpv, which FFmpeg cannot write, is left out with one line instead of failing
// piece after piece.
void TestBatchStart::files_judged_by_their_streams()
{
    QTemporaryDir tmp;
    const QString ogg = copy_media(tmp, "theora.ogg", "theora.ogg");
    const QString mpv = copy_media(tmp, "mpeg1.mpv", "mpeg1.mpv");
    const QString mp3 = copy_media(tmp, "cover.mp3", "cover.mp3");
    MainWindow w(real_ffmpeg());
    w._add({ogg, mpv, mp3});
    QVERIFY(w.files[0].is_audio);  // by its extension, until it is probed
    w.seg_spin->setValue(1);
    w.fast->setChecked(false);
    const int before = log_lines(w).size();
    DialogRecorder dialogs;
    // The click follows _add with no wait between them, so the planning has to find out the
    // streams by itself and cannot lean on delayed probes having filled the rows.
    w.start_btn->click();
    WAIT_IDLE(w);

    const QStringList lines = log_lines(w).mid(before);
    // The filter keeps every new line that holds the word, so this also proves that the other two
    // files were not skipped.
    QCOMPARE(lines.filter("跳过"),
             QStringList{"跳过 mpeg1.mpv：FFmpeg 无法写出「.mpv」格式的文件，切出的片段没法保持原格式（可先转成 MP4 等常见格式再切）"});
    QCOMPARE(w._tasks.size(), 2);
    QCOMPARE(w._tasks[0].is_audio, false);
    QCOMPARE(w._tasks[1].is_audio, true);
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 60000);
    QVERIFY(log_lines(w).contains("✔ theora.ogg → 成功 2 / 失败 0"));
    // The MP3 is cut as sound (its last piece, a few milliseconds of encoder padding, may hold none).
    const QString sound = tmp.filePath("_分割结果/cover_part001.mp3");
    QCOMPARE(test_support::ffprobe_value(sound, "stream=codec_type"), QString("audio"));
    // ffprobe lists a cover picture as a video stream, so a count of one shows that the picture
    // was left out of the piece.
    QCOMPARE(test_support::ffprobe_value(sound, "format=nb_streams"), QString("1"));
    const QString piece = tmp.filePath("_分割结果/theora_part001.ogg");
    QCOMPARE(test_support::ffprobe_value(piece, "stream=codec_name", "v:0"), QString("theora"));
    QCOMPARE(test_support::ffprobe_value(piece, "stream=codec_name", "a:0"), QString("vorbis"));
}

void TestBatchStart::scene_question_answered_no()
{
    MainWindow w(real_ffmpeg());
    w._add({test_support::media("scenes.mp4")});
    WAIT_IDLE(w);
    w.mode_btns[SplitMode::scene]->setChecked(true);
    const QString before = w.log->toPlainText();
    DialogRecorder dialogs;
    dialogs.answers << DialogReply{false, {}};
    w.start_btn->click();
    WAIT_IDLE(w);
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(dialogs.seen[0].kind, DialogKind::question);
    QCOMPARE(dialogs.seen[0].title, QString("需要先检测切点"));
    QCOMPARE(dialogs.seen[0].text,
             QString("「关键帧分段」要先分析画面变化、找出切点，然后才能切。\n\n现在开始检测吗？\n"
                     "（检测期间日志里会显示进度；长视频可能要几分钟）"));
    QCOMPARE(w.log->toPlainText(), before);
    QVERIFY(w.scene_cuts.isEmpty());
    QVERIFY(!w.batch);
}

// While the question is open the button can be pressed again: that press does nothing.
void TestBatchStart::start_is_not_entered_twice()
{
    MainWindow w(real_ffmpeg());
    w._add({test_support::media("scenes.mp4")});
    WAIT_IDLE(w);
    w.mode_btns[SplitMode::scene]->setChecked(true);
    int asked = 0;
    set_dialog_hook([&](const DialogRequest&) {
        // This second click is made from inside the first, as click() runs its handlers before it
        // returns. Only the first question triggers it: if the window did let the press through,
        // an unconditional click here would recurse without end.
        if (++asked == 1)
            w.start_btn->click();
        return DialogReply{};
    });
    w.start_btn->click();
    WAIT_IDLE(w);
    // The hook holds references to w and asked, so it is removed before they go out of scope.
    set_dialog_hook({});
    QCOMPARE(asked, 1);
    QVERIFY(!w.batch);
}

// In scene mode the engine's self-check comes before the question, and the output folder is
// checked only after the detection.
void TestBatchStart::scene_mode_check_order()
{
    SKIP_WITHOUT_SH();
    {
        // A failing engine ends the attempt before the question is put, so one box is seen and no
        // answer has to be queued.
        QTemporaryDir tmp;
        const QString engine = test_support::write_fake_engine(tmp, "ffmpeg", "exit 3");
        MainWindow w(engine);
        w._add({test_support::media("scenes.mp4")});
        WAIT_IDLE(w);
        w.mode_btns[SplitMode::scene]->setChecked(true);
        DialogRecorder dialogs;
        w.start_btn->click();
        WAIT_IDLE(w);
        QCOMPARE(dialogs.seen.size(), 1);
        QCOMPARE(dialogs.seen[0].title, QString("引擎无法运行"));
        QVERIFY(log_lines(w).last().startsWith("[引擎自检未通过] "));
        QVERIFY(w.scene_cuts.isEmpty());
    }
    {
        MainWindow w(real_ffmpeg());
        w._add({test_support::media("scenes.mp4")});
        WAIT_IDLE(w);
        w.mode_btns[SplitMode::scene]->setChecked(true);
        // "out" is relative and will be refused, but only in the second box, after the three cuts
        // have been found and logged.
        w.out_edit->setText("out");
        const int before = log_lines(w).size();
        DialogRecorder dialogs;
        dialogs.answers << DialogReply{true, {}};
        w.start_btn->click();
        WAIT_IDLE(w);
        QCOMPARE(dialogs.seen.size(), 2);
        QCOMPARE(dialogs.seen[0].title, QString("需要先检测切点"));
        QCOMPARE(dialogs.seen[1].title, QString("输出目录无效"));
        QCOMPARE(log_lines(w).mid(before),
                 (QStringList{"开始检测场景切点（中 灵敏度）…", "  scenes.mp4：检出 3 个切点",
                              "检测完成，共 3 个切点。"}));
        QVERIFY(!w.batch);
        QVERIFY(w.start_btn->isEnabled());
    }
}

void TestBatchStart::scene_detection_finds_nothing()
{
    MainWindow w(real_ffmpeg());
    w._add({test_support::media("still.mp4")});
    WAIT_IDLE(w);
    w.mode_btns[SplitMode::scene]->setChecked(true);
    const int before = log_lines(w).size();
    DialogRecorder dialogs;
    // A yes lets the detection run. As it finds no cut, a second box comes in place of the batch.
    dialogs.answers << DialogReply{true, {}};
    w.start_btn->click();
    WAIT_IDLE(w);
    QCOMPARE(dialogs.seen.size(), 2);
    QCOMPARE(dialogs.seen[1].kind, DialogKind::information);
    QCOMPARE(dialogs.seen[1].title, QString("没检测到切点"));
    QCOMPARE(dialogs.seen[1].text,
             QString("这段视频里没有找到明显的画面切换点，所以没法按关键帧切。\n\n可以试试：\n"
                     "· 把「灵敏度」调到「高」，再点「检测场景切点」重试\n· 或者改用「按时长 / 等分」来切"));
    const QStringList lines = log_lines(w).mid(before);
    QVERIFY2(lines.contains("  still.mp4：检出 0 个切点"), qPrintable(lines.join('\n')));
    QCOMPARE(lines.last(), QString("检测完成，共 0 个切点。"));
    QVERIFY(!w.batch);
}

void TestBatchStart::scene_file_added_after_detection()
{
    QTemporaryDir tmp;
    const QString scenes = copy_media(tmp, "scenes.mp4", "scenes.mp4");
    const QString v = copy_media(tmp, "v6.mp4", "v6.mp4");
    MainWindow w(real_ffmpeg());
    w._add({scenes});
    WAIT_IDLE(w);
    w.mode_btns[SplitMode::scene]->setChecked(true);
    // Detection runs while scenes.mp4 is the only entry, so cuts exist for it, and v6.mp4 joins
    // the list afterwards without any.
    w._detect_run();
    WAIT_IDLE(w);
    QVERIFY(log_lines(w).contains("检测完成，共 3 个切点。"));
    w._add({v});
    WAIT_IDLE(w);
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    QVERIFY(log_lines(w).contains("跳过 v6.mp4：没有切点（请先点「检测场景切点」）"));
    // Cuts for one file are enough to go on without the question, and the file that lacks them is
    // skipped alone. A question would have shown up as a further entry in dialogs.seen. The three
    // cuts divide scenes.mp4 into the four pieces compared below.
    QCOMPARE(w._tasks.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 30000);
    QCOMPARE(dialogs.seen.size(), 1);  // the completion box only
    QCOMPARE(dialogs.seen[0].kind, DialogKind::completion);
    QCOMPARE(files_in(tmp.filePath("_分割结果")),
             (QStringList{"scenes_part001.mp4", "scenes_part002.mp4", "scenes_part003.mp4",
                          "scenes_part004.mp4"}));
}

void TestBatchStart::default_output_folder_blocked()
{
    QTemporaryDir tmp;
    const QString blocked = copy_media(tmp, "a5.wav", "blocked/a5.wav");
    const QString ok = copy_media(tmp, "a5.mp3", "ok/a5.mp3");
    // A plain file takes the name that the default output folder would have beside a5.wav, so that
    // folder cannot be made, while the one under ok is free.
    QFile in_the_way(tmp.filePath("blocked/_分割结果"));
    QVERIFY(in_the_way.open(QIODevice::WriteOnly));
    in_the_way.close();

    MainWindow w(real_ffmpeg());
    w._add({blocked, ok});
    WAIT_IDLE(w);
    w.mode_btns[SplitMode::equal]->setChecked(true);
    const int before = log_lines(w).size();
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    const QStringList lines = log_lines(w).mid(before);
    const qsizetype at = lines.indexOf("跳过 " + blocked + "：无法创建输出目录（Not a directory）");
    QVERIFY2(at >= 0, qPrintable(lines.join('\n')));
    QCOMPARE(lines.at(at + 1), QString("    建议：在「输出目录」里点「选择…」挑一个可写的文件夹。"));
    QCOMPARE(w._tasks.size(), 1);
    // The remaining file is second in the list, so its id is w001 although it is the only task.
    QCOMPARE(w._tasks[0].task_id, QString("w001"));
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 30000);
    QCOMPARE(files_in(tmp.filePath("ok/_分割结果")),
             (QStringList{"a5_part001.mp3", "a5_part002.mp3"}));
}

// A keyframe listing that prints nonsense: the trimmed copy plan is given up with its line and the
// file is cut accurately all the same.
void TestBatchStart::trimmed_copy_plan_error()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString v = copy_media(tmp, "v6.mp4", "kf/v6.mp4");
    // Shaped like a framecrc packet line, whose third field should be a whole number. The 90
    // characters of repeated 1.2 are no number, and they make the line long enough for the message
    // to be cut.
    const QString junk = "0, 0, " + QString("1.2").repeated(30) + ", 1, 1, 0x1";
    // The script looks for framecrc among its arguments. If it is there, it prints a time base and
    // the junk line and ends with code 0, so the failure lies in the text and not in the exit
    // code. Other calls go to the real ffmpeg with their arguments unchanged, which lets probing
    // and cutting work.
    const QString engine = test_support::write_fake_engine(
        tmp, "ffmpeg",
        "for a; do [ \"$a\" = framecrc ] && { printf '#tb 0: 1/25\\n%s\\n' '" + junk + "'; exit 0; }; done\n"
        "exec '" + real_ffmpeg() + "' \"$@\"");
    MainWindow w(engine);
    w._add({v});
    WAIT_IDLE(w);
    w.seg_spin->setValue(2);
    w.trim_head->setChecked(true);
    // One second of head leaves 1 to 6 s for pieces of 2 s: 1-3, 3-5 and 5-6. The head counts as
    // the first piece, which is why the parts are numbered 002 to 004.
    w.trim_head_s->setValue(1);
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    // Nine characters stand before the junk, so the cut at 50 keeps 41 of it: the six of "0, 0, "
    // and 35 of the 90 repeated ones.
    const QString error = QString("关键帧列表读不懂：" + junk).left(50);
    QVERIFY2(log_lines(w).contains("  v6.mp4：提速方案不可用（" + error + "）⇒ 按原方式精确切割"),
             qPrintable(w.log->toPlainText()));
    QCOMPARE(w._tasks.size(), 1);
    QVERIFY(!w._tasks[0].body_copy);
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 30000);
    QCOMPARE(files_in(tmp.filePath("kf/_分割结果")),
             (QStringList{"v6_head.mp4", "v6_part002.mp4", "v6_part003.mp4", "v6_part004.mp4"}));
}

QTEST_MAIN(TestBatchStart)
#include "test_batch_start.moc"
