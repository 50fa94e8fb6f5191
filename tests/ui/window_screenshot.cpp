// Not a test: makes the README's screenshot. Builds the real window, runs a batch over copies of
// the test media and saves the window as it looks after the batch.
//
//   xvfb-run -a -s "-screen 0 1280x900x24" env QT_QPA_PLATFORM=xcb
//   build/tests/ui/window_screenshot docs/screenshot.png   (one command line)
//
// The test media must exist (run the tests once, or tests/support/make_media.sh).
#include "tests/support/test_support.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: window_screenshot OUT.png\n";
        return 2;
    }
    QTemporaryDir tmp;
    const QDir root(tmp.path());
    root.mkpath("我的视频");
    QStringList files;
    for (const auto& [fixture, name] : {std::pair{"v6.mp4", "旅行片段.mp4"},
                                        std::pair{"scenes.mp4", "发布会录像.mp4"},
                                        std::pair{"a5.mp3", "访谈录音.mp3"}}) {
        const QString dest = root.filePath(QString("我的视频/") + name);
        if (!QFile::copy(test_support::media(fixture), dest)) {
            QTextStream(stderr) << "missing test media: " << test_support::media(fixture) << "\n";
            return 1;
        }
        files << dest;
    }

    // The completion box is answered "关闭", so the window shows alone.
    set_dialog_hook([](const DialogRequest&) { return DialogReply{}; });
    MainWindow w(QStandardPaths::findExecutable("ffmpeg"));
    w.show();
    w._add(files);
    w.seg_spin->setValue(2);

    const auto wait_until = [&](auto done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    wait_until([&] { return w.log->toPlainText().contains("访谈录音.mp3") || w.files.last().dur > 0; });
    w._start();
    wait_until([&] { return w.start_btn->isEnabled() && w.log->toPlainText().contains("任务结束："); });
    // A last poll so that the counter shows the finished batch.
    w._poll();
    QCoreApplication::processEvents();
    return w.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
