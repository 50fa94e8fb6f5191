// How long the window's event loop stalls while FFmpeg works for it: the worst lateness of a
// 10 ms timer while (a) adding 1,000 real media files and probing them, (b) starting a fast-mode
// batch of 50 files and running it to its end, (c) detecting scenes in a 10-minute video.
// Needs the real ffmpeg on the search path; makes its media in a temporary folder.
//
// Arguments: any of "a", "b", "c" to make only those measurements; "i" adds a window that does
// nothing for 30 s, which shows what the machine's own load costs.
//
// It drives the window only as a user would (buttons, the file list, the log), so the same
// source measures any version of the window.
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

bool make_media(const QString& ffmpeg, const QStringList& args)
{
    QProcess p;
    p.start(ffmpeg, QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                QStringLiteral("error"), QStringLiteral("-nostdin"),
                                QStringLiteral("-y")}
                        + args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

QStringList lavfi_video(int seconds, const QString& out)
{
    return {QStringLiteral("-f"),       QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=160x120:rate=25:duration=%1").arg(seconds),
            QStringLiteral("-c:v"),     QStringLiteral("libx264"),
            QStringLiteral("-preset"),  QStringLiteral("ultrafast"),
            QStringLiteral("-g"),       QStringLiteral("50"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            out};
}

// Copies `source` `count` times into `folder` as clip_NNNN.mp4 and returns the paths.
QStringList copies(const QString& source, const QString& folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString p = QDir(folder).filePath(
            QStringLiteral("clip_%1.mp4").arg(i, 4, 10, QLatin1Char('0')));
        QFile::copy(source, p);
        paths << p;
    }
    return paths;
}

// Runs `action` from the event loop and keeps the loop running until `done` holds; returns the
// worst lateness of a 10 ms timer in that time, and the whole time.
struct Stall {
    double worst_ms = 0;
    double total_s = 0;
    double action_ms = 0;  // the action's own call, which runs on the window's thread
    int over_100ms = 0;    // how many ticks came more than 100 ms late
    int ticks = 0;
};

Stall measure(const std::function<void()>& action, const std::function<bool()>& done)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double worst = 0;
    int over = 0;
    int ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double late = static_cast<double>(now - last) / 1e6 - 10.0;
        worst = std::max(worst, late);
        over += late > 100.0 ? 1 : 0;
        ++ticks;
        last = now;
        if (done())
            loop.quit();
    });
    tick.start();
    double action_ms = 0;
    QTimer::singleShot(0, &loop, [&] {
        QElapsedTimer t;
        t.start();
        action();
        action_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    });
    loop.exec();
    return {worst, static_cast<double>(clock.nsecsElapsed()) / 1e9, action_ms, over, ticks};
}

bool log_has(const MainWindow& w, const QString& text)
{
    return w.log->toPlainText().contains(text);
}

// Waits, outside any measurement, until `done` holds.
void settle(const std::function<bool()>& done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool last_row_probed(const MainWindow& w)
{
    const int last = w.table->rowCount() - 1;
    const QTableWidgetItem* item = last >= 0 ? w.table->item(last, 3) : nullptr;
    return item && item->text() != QStringLiteral("待检测");
}

void report(const char* what, const Stall& s)
{
    std::printf("%-44s worst stall %7.1f ms   (%d of %d ticks over 100 ms late; the action's own "
                "call %.1f ms; %.1f s in all)\n",
                what, s.worst_ms, s.over_100ms, s.ticks, s.action_ms, s.total_s);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Which measurements to make: any of a, b, c as arguments; all three without any.
    QString which = QStringLiteral("abc");
    if (argc > 1)
        which = QString::fromLocal8Bit(argv[1]);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::printf("no ffmpeg on the search path\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    const QString long_video = dir.filePath(QStringLiteral("ten_minutes.mp4"));
    if (!make_media(ffmpeg, lavfi_video(6, clip))
        || (which.contains(QLatin1Char('c')) && !make_media(ffmpeg, lavfi_video(600, long_video)))) {
        std::printf("could not make the media\n");
        return 1;
    }
    // Every box is answered at once, as a user who presses the default button would.
    set_dialog_hook([](const DialogRequest&) { return DialogReply{}; });

    if (which.contains(QLatin1Char('i'))) {  // the machine itself: an idle window for 30 s
        MainWindow w(ffmpeg);
        settle([&] { return log_has(w, QStringLiteral("引擎自检")); });
        QElapsedTimer idle;
        report("(idle) the window doing nothing for 30 s",
               measure([&] { idle.start(); }, [&] { return idle.isValid() && idle.elapsed() > 30000; }));
    }
    if (which.contains(QLatin1Char('a'))) {  // (a) 1,000 files added as one folder, until the last row is probed.
        const QString folder = dir.filePath(QStringLiteral("many"));
        copies(clip, folder, 1000);
        MainWindow w(ffmpeg);
        settle([&] { return log_has(w, QStringLiteral("引擎自检")); });
        report("(a) adding 1,000 media files", measure([&] { w._add({folder}); },
                                                       [&] { return last_row_probed(w); }));
    }
    if (which.contains(QLatin1Char('b'))) {  // (b) 50 files in fast mode, from "开始分割" to the end of the batch.
        const QStringList files = copies(clip, dir.filePath(QStringLiteral("batch")), 50);
        MainWindow w(ffmpeg);
        settle([&] { return log_has(w, QStringLiteral("引擎自检")); });
        w._add(files);
        settle([&] { return last_row_probed(w); });
        w.seg_spin->setValue(2);
        report("(b) a fast-mode batch of 50 files",
               measure([&] { w.start_btn->click(); },
                       [&] { return log_has(w, QStringLiteral("任务结束：")); }));
    }
    if (which.contains(QLatin1Char('c'))) {  // (c) scene detection in one 10-minute video.
        MainWindow w(ffmpeg);
        settle([&] { return log_has(w, QStringLiteral("引擎自检")); });
        w._add({long_video});
        settle([&] { return last_row_probed(w); });
        w.mode_btns.value(SplitMode::scene)->setChecked(true);
        report("(c) detecting scenes in a 10-minute video",
               measure([&] { w.detect_btn->click(); },
                       [&] { return log_has(w, QStringLiteral("检测完成，共")); }));
    }
    set_dialog_hook({});
    return 0;
}
