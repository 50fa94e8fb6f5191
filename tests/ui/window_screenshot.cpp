// Not a test: makes the README's screenshots. Builds the real window, runs a batch over copies of
// the test media and saves the window as it looks after the batch; with --preview, saves the
// preview of the batch (预览切割方案) instead; with --list-preview, the preview of named points (an
// album with its CUE sheet in GBK, a video with its own chapters, a recording with a list beside it,
// a file without a list).
//
//   xvfb-run -a -s "-screen 0 1280x900x24" env QT_QPA_PLATFORM=xcb
//   build/tests/ui/window_screenshot [--preview|--list-preview] docs/screenshot.png   (one line)
//
// The test media must exist (run the tests once, or tests/support/make_media.sh).
#include "tests/support/test_support.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/plan_preview_dialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString option = argc > 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool list_preview = option == QLatin1String("--list-preview");
    const bool preview = option == QLatin1String("--preview") || list_preview;
    if (argc < 2 || (argc > 2 && !preview)) {
        QTextStream(stderr) << "usage: window_screenshot [--preview|--list-preview] OUT.png\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[argc - 1]);
    QTemporaryDir tmp;
    const QDir root(tmp.path());
    root.mkpath("我的视频");
    QStringList files;
    QList<std::pair<const char*, const char*>> media{{"v6.mp4", "旅行片段.mp4"},
                                                     {"scenes.mp4", "发布会录像.mp4"},
                                                     {"a5.mp3", "访谈录音.mp3"}};
    // The preview shows cuts that move onto keyframes, a file too sparse in keyframes to copy
    // and a file that is skipped.
    if (preview)
        media = {{"v6.mp4", "旅行片段.mp4"}, {"ntsc.mp4", "发布会录像.mp4"},
                 {"still.mp4", "会议幻灯片.mp4"}, {"a5.mp3", "访谈录音.mp3"},
                 {"text.mp4", "没下载完.mp4"}};
    if (list_preview)
        media = {{"chapters.mkv", "纪录片.mkv"}, {"a5.mp3", "访谈录音.mp3"}, {"v6.mp4", "旅行片段.mp4"}};
    for (const auto& [fixture, name] : media) {
        const QString dest = root.filePath(QString("我的视频/") + name);
        if (!QFile::copy(test_support::media(fixture), dest)) {
            QTextStream(stderr) << "missing test media: " << test_support::media(fixture) << "\n";
            return 1;
        }
        files << dest;
    }

    // The completion box is answered "关闭", so the window shows alone.
    set_dialog_hook([](const DialogRequest&) { return DialogReply{}; });
    if (list_preview) {
        // A whole album in FLAC with its CUE sheet beside it, as Chinese rippers write it (GBK).
        const QString album = root.filePath("我的视频/七里香.flac");
        if (!test_support::run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=12", "-c:a", "flac", album}).isEmpty())
            return 1;
        QFile cue(root.filePath("我的视频/七里香.cue"));
        if (!cue.open(QIODevice::WriteOnly))
            return 1;
        cue.write(QByteArray::fromHex(
            "52454d2047454e524520c1f7d0d00a52454d204441544520323030340a504552464f524d45522022d6dcbddcc2d7220a"
            "5449544c452022c6dfc0efcfe3220a46494c452022c6dfc0efcfe32e666c61632220574156450a2020545241434b2030"
            "3120415544494f0a202020205449544c452022ced2b5c4b5d8c5cc220a20202020494e4445582030312030303a30303a"
            "30300a2020545241434b20303220415544494f0a202020205449544c452022c6dfc0efcfe3220a20202020494e444558"
            "2030302030303a30343a30300a20202020494e4445582030312030303a30343a31320a2020545241434b203033204155"
            "44494f0a202020205449544c452022bde8bfda220a20202020494e4445582030312030303a30383a30330a"));
        cue.close();
        files.prepend(album);
        // A recording with a timestamp list beside it, copied: its cut moves to the nearest
        // sound frame.
        QFile list(root.filePath("我的视频/访谈录音.txt"));
        if (!list.open(QIODevice::WriteOnly))
            return 1;
        list.write("00:00 开场\n00:02.49 第一个问题\n");
        list.close();
    }
    MainWindow w(QStandardPaths::findExecutable("ffmpeg"));
    w.show();
    w._add(files);
    w.seg_spin->setValue(2);
    if (list_preview)
        w.mode_btns[SplitMode::list]->setChecked(true);

    const auto wait_until = [&](auto done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    wait_until([&] { return !w.is_busy(); });
    if (preview) {
        w._preview();
        wait_until([&] { return !w.is_busy() && w.preview_dialog; });
        if (!w.preview_dialog)
            return 1;
        PlanPreviewDialog& d = *w.preview_dialog;
        for (int i : list_preview ? QList<int>{0, 1, 2, 3} : QList<int>{1, 2})
            d.tree->expandItem(d.tree->topLevelItem(i));
        if (!list_preview)
            d.tree->topLevelItem(1)->child(1)->setSelected(true);
        QCoreApplication::processEvents();
        return d.grab().save(out, "PNG") ? 0 : 1;
    }
    w._start();
    wait_until([&] { return w.start_btn->isEnabled() && w.log->toPlainText().contains("任务结束："); });
    // A last poll so that the counter shows the finished batch; the log from its first line, the
    // engine's self-check.
    w._poll();
    w.log->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    return w.grab().save(out, "PNG") ? 0 : 1;
}
