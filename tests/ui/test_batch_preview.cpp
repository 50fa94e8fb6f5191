// 预览切割方案 and the 状态 column: the preview of a small batch writes nothing and shows each
// file's pieces, cut points and methods; it can be cancelled; its 开始分割 cuts what it showed;
// and the list follows each file through a batch, a failed piece and a cancel included.
#include "tests/ui/dialog_recorder.h"
#include "tests/ui/test_batch_support.h"
#include "tests/ui/window_wait.h"
#include "ui/plan_preview_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

using namespace batch_support;

namespace {

// The texts of a tree row, column by column.
QStringList row_texts(const QTreeWidgetItem* item)
{
    QStringList out;
    for (int c = 0; c < item->columnCount(); ++c)
        out << item->text(c);
    return out;
}

QString state(const MainWindow& w, int row)
{
    return w.table->item(row, 3)->text();
}

QString state_tip(const MainWindow& w, int row)
{
    return w.table->item(row, 3)->toolTip();
}

// Writes the file that lets a waiting fake engine go on.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

}  // namespace

class TestBatchPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void preview_then_start();
    void cancel_preview();
    void states_follow_the_batch();
};

// A copied file, one whose cuts move onto keyframes, one too sparse in keyframes to copy, and
// one that cannot be read.
void TestBatchPreview::preview_then_start()
{
    QTemporaryDir tmp;
    const QStringList sources{copy_media(tmp, "v6.mp4", "src/a.mp4"),
                              copy_media(tmp, "ntsc.mp4", "src/b.mp4"),
                              copy_media(tmp, "still.mp4", "src/c.mp4"),
                              copy_media(tmp, "text.mp4", "src/d.mp4")};
    const QString out = tmp.filePath("out/pieces");
    MainWindow w(real_ffmpeg());
    w._add(sources);
    WAIT_IDLE(w);
    w.seg_spin->setValue(2);
    w.smart_cut->setChecked(false);
    w.out_edit->setText(out);
    DialogRecorder dialogs;

    const int before = log_lines(w).size();
    w.preview_btn->click();
    WAIT_IDLE(w);
    QVERIFY(w.preview_dialog);
    PlanPreviewDialog& d = *w.preview_dialog;
    QCOMPARE(d.windowTitle(), QString("预览切割方案"));
    QVERIFY(dialogs.seen.isEmpty());
    // Nothing written: no folder, no piece, and the log only says that a preview ran.
    QVERIFY(!QFileInfo::exists(tmp.filePath("out")));
    QCOMPARE(files_in(tmp.filePath("src")), (QStringList{"a.mp4", "b.mp4", "c.mp4", "d.mp4"}));
    QCOMPARE(log_lines(w).mid(before), QStringList{"正在预览切割方案（4 个文件）…"});
    QVERIFY(w.start_btn->isEnabled());
    QVERIFY(!w.cancel_btn->isEnabled());

    QCOMPARE(d.tree->topLevelItemCount(), 4);
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << d.tree->topLevelItem(i)->text(0);
    QCOMPARE(files, (QStringList{"a.mp4　3 段（流拷贝 3）", "b.mp4　3 段（流拷贝 3）",
                                 "c.mp4　3 段（重编码 3）", "d.mp4　已跳过"}));
    QCOMPARE(d.totals_lbl->text(),
             QString("共 4 个文件（跳过 1 个），9 个片段：流拷贝 6，智能剪切 0，重编码 3"));

    // Branches are filled when opened: the file's lines first, then one row per piece.
    QCOMPARE(d.tree->topLevelItem(1)->childCount(), 0);
    for (int i = 0; i < 4; ++i)
        d.fill(i);
    const QTreeWidgetItem* a = d.tree->topLevelItem(0);
    QCOMPARE(a->childCount(), 4);
    QCOMPARE(a->child(0)->text(0),
             QString("  a.mp4：切点已吸附到关键帧：3 段，首尾相接不重复（关键帧间隔 2.0~2.0 秒）"));
    QCOMPARE(row_texts(a->child(1)),
             (QStringList{"1", "00:00:00", "00:00:02", "2 秒", "流拷贝", "a_part001.mp4"}));
    QCOMPARE(row_texts(a->child(3)),
             (QStringList{"3", "00:00:04", "00:00:06", "2 秒", "流拷贝", "a_part003.mp4"}));
    // Keyframes every 37 pictures at 30000/1001: the cuts at 2 and 4 s move.
    const QTreeWidgetItem* b = d.tree->topLevelItem(1);
    QCOMPARE(b->childCount(), 4);
    const QTreeWidgetItem* b1 = b->child(1);
    const QTreeWidgetItem* b2 = b->child(2);
    QCOMPARE(row_texts(b1), (QStringList{"1", "00:00:00", "00:00:02 → 00:00:02.469", "2.469 秒",
                                         "流拷贝", "b_part001.mp4"}));
    QCOMPARE(row_texts(b2), (QStringList{"2", "00:00:02 → 00:00:02.469", "00:00:04 → 00:00:03.704",
                                         "1.235 秒", "流拷贝", "b_part002.mp4"}));
    QCOMPARE(row_texts(b->child(3)).mid(1, 2),
             (QStringList{"00:00:04 → 00:00:03.704", "00:00:06.010"}));
    const QTreeWidgetItem* c = d.tree->topLevelItem(2);
    QCOMPARE(row_texts(c->child(c->childCount() - 1)).mid(3),
             (QStringList{"2 秒", "重编码", "c_part003.mp4"}));
    const QTreeWidgetItem* skipped = d.tree->topLevelItem(3);
    QStringList skip_lines;
    for (int i = 0; i < skipped->childCount(); ++i)
        skip_lines << skipped->child(i)->text(0);
    QCOMPARE(skip_lines,
             (QStringList{"  d.mp4：读不出时长（文件可能损坏、格式特殊或没下载完）",
                          "跳过：" + sources[3],
                          "    原因：读不出这个文件的时长。建议先用播放器确认能正常播放；若播放正常仍不行，请把这一行日志截图发客服。",
                          "    诊断：引擎=" + real_ffmpeg() + " ｜ 文件大小=20.0B"}));

    // 开始分割 in the preview cuts exactly the pieces shown; the log gives the lines it showed.
    QStringList shown_lines, shown_pieces;
    for (int i = 0; i < 4; ++i) {
        const QTreeWidgetItem* f = d.tree->topLevelItem(i);
        for (int k = 0; k < f->childCount(); ++k) {
            if (f->child(k)->text(5).isEmpty())
                shown_lines << f->child(k)->text(0);
            else
                shown_pieces << f->child(k)->text(5);
        }
    }
    QVERIFY(d.start_btn->isEnabled());
    w.seg_spin->setValue(3);  // not what was previewed: the preview's settings are cut
    d.start_btn->click();
    QTRY_VERIFY(!w.preview_dialog);
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 60000);
    shown_pieces.sort();
    QCOMPARE(files_in(out), shown_pieces);
    const QStringList lines = log_lines(w);
    for (const QString& l : shown_lines)
        QVERIFY2(lines.contains(l), qPrintable(l));
    QCOMPARE(state(w, 0), QString("完成 3"));
    QCOMPARE(state(w, 2), QString("完成 3"));
    QCOMPARE(state(w, 3), QString("已跳过"));
    QCOMPARE(state_tip(w, 3), "跳过：" + sources[3] + " 原因：读不出这个文件的时长。建议先用播放器确认能正常播放；若播放正常仍不行，请把这一行日志截图发客服。 诊断：引擎="
                                  + real_ffmpeg() + " ｜ 文件大小=20.0B");
}

void TestBatchPreview::cancel_preview()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString a = copy_media(tmp, "v6.mp4", "a.mp4");
    // Once "hold" exists, reading a file waits (up to 10 s) for the test's go-ahead.
    const QString engine = test_support::write_fake_engine(
        tmp, "ffmpeg",
        "case \" $* \" in *' -i '*) i=0; while [ -e '" + tmp.filePath("hold") + "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done;; esac\n"
        "exec '" + real_ffmpeg() + "' \"$@\"");
    MainWindow w(engine);
    w._add({a});
    WAIT_IDLE(w);
    touch(tmp.filePath("hold"));
    DialogRecorder dialogs;
    const int before = log_lines(w).size();
    w.preview_btn->click();
    QVERIFY(!w.start_btn->isEnabled());
    QVERIFY(!w.preview_btn->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(log_lines(w).mid(before).contains("正在预览切割方案（1 个文件）…"), 20000);
    w.cancel_btn->click();
    QCOMPARE(log_lines(w).mid(before),
             (QStringList{"正在预览切割方案（1 个文件）…", "已请求取消…", "预览已取消"}));
    QVERIFY(!w.is_busy());
    QVERIFY(w.start_btn->isEnabled());
    QVERIFY(w.preview_btn->isEnabled());
    QVERIFY(!w.cancel_btn->isEnabled());
    // Nothing of the cancelled preview arrives later.
    QTest::qWait(300);
    QVERIFY(!w.preview_dialog);
    QVERIFY(dialogs.seen.isEmpty());
    QCOMPARE(log_lines(w).size(), before + 3);
    QCOMPARE(files_in(tmp.path()), (QStringList{"a.mp4", "ffmpeg", "hold"}));
    QVERIFY(!QFileInfo::exists(tmp.filePath("_分割结果")));
}

// Accurate cutting, one FFmpeg run a piece: a is cut, b's last piece waits while the batch is cancelled and then fails, c is never
// reached, d cannot be read.
void TestBatchPreview::states_follow_the_batch()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir tmp;
    const QString a = copy_media(tmp, "v6.mp4", "a.mp4");
    const QString b = copy_media(tmp, "v6.mp4", "b.mp4");
    const QString c = copy_media(tmp, "v6.mp4", "c.mp4");
    const QString d = copy_media(tmp, "text.mp4", "d.mp4");
    const QString engine = test_support::write_fake_engine(
        tmp, "ffmpeg",
        "for a; do out=$a; done\n"
        "case \"$out\" in */b.cjtmp/p3.*) i=0; while [ ! -e '" + tmp.filePath("go") + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; echo 'Conversion failed!' >&2; exit 1;; esac\n"
        "exec '" + real_ffmpeg() + "' \"$@\"");
    MainWindow w(engine);
    w._add({a, b, c, d});
    WAIT_IDLE(w);
    QCOMPARE(state(w, 0), QString("就绪"));
    QCOMPARE(state(w, 3), QString("读不出时长"));
    w.seg_spin->setValue(2);
    w.fast->setChecked(false);
    w.smart_cut->setChecked(false);
    DialogRecorder dialogs;
    w.start_btn->click();
    WAIT_IDLE(w);
    QCOMPARE(state(w, 3), QString("已跳过"));
    QTRY_COMPARE_WITH_TIMEOUT(state(w, 1), QString("切割中 3/3"), 60000);
    QCOMPARE(state(w, 0), QString("完成 3"));
    QCOMPARE(state_tip(w, 0), QString("成功 3 / 失败 0"));
    QCOMPARE(state(w, 2), QString("等待"));

    w.cancel_btn->click();
    touch(tmp.filePath("go"));
    QTRY_VERIFY_WITH_TIMEOUT(batch_over(w), 60000);
    QCOMPARE(state(w, 0), QString("完成 3"));
    QCOMPARE(state(w, 1), QString("失败 1/3"));
    QCOMPARE(state_tip(w, 1), QString("成功 2 / 失败 1"));
    QCOMPARE(state(w, 2), QString("已取消"));
    QCOMPARE(state(w, 3), QString("已跳过"));

    // The states stay until the list changes; then each file shows what was known before.
    QTest::qWait(600);
    QCOMPARE(state(w, 1), QString("失败 1/3"));
    w._add({a});  // already listed: the list does not change
    QCOMPARE(state(w, 2), QString("已取消"));
    w._add({copy_media(tmp, "a5.mp3", "e.mp3")});
    QCOMPARE(state(w, 0), QString("就绪"));
    QCOMPARE(state(w, 1), QString("就绪"));
    QCOMPARE(state(w, 2), QString("就绪"));
    QCOMPARE(state(w, 3), QString("读不出时长"));
    QCOMPARE(state_tip(w, 3), QString());
    QCOMPARE(state(w, 4), QString("待检测"));
}

QTEST_MAIN(TestBatchPreview)
#include "test_batch_preview.moc"
