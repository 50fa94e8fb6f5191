// How long adding a folder of many media files takes: the walk, the duplicate test and filling
// the table, without any probing (no engine). Prints the time for 1,000 and 10,000 files and
// their ratio.
#include "ui/main_window.h"

#include <QTableWidget>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

void make_folder(const QString& root, int count)
{
    QDir().mkpath(root);
    for (int i = 0; i < count; ++i) {
        // Mostly video, some audio, in four subfolders.
        const QString sub = root + QStringLiteral("/sub%1").arg(i % 4);
        if (i < 4)
            QDir().mkpath(sub);
        const char* ext = (i % 5 == 0) ? ".mp3" : ".mp4";
        QFile f(sub + QStringLiteral("/clip_%1").arg(i, 6, 10, QLatin1Char('0'))
                + QLatin1String(ext));
        f.open(QIODevice::WriteOnly);
    }
}

double time_add(const QString& root)
{
    MainWindow w{QString()};
    QElapsedTimer t;
    t.start();
    w._add({root});
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (w.table->rowCount() != w.files.size())
        std::printf("table and list disagree\n");
    return ms;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("n1000"));
    const QString large = dir.filePath(QStringLiteral("n10000"));
    make_folder(small, 1000);
    make_folder(large, 10000);

    // Each size once to warm up, then the better of three runs.
    double best_small = 1e18, best_large = 1e18;
    for (int run = 0; run < 4; ++run) {
        const double s = time_add(small);
        const double l = time_add(large);
        if (run > 0) {
            best_small = std::min(best_small, s);
            best_large = std::min(best_large, l);
        }
    }
    std::printf("1,000 files:  %.1f ms\n", best_small);
    std::printf("10,000 files: %.1f ms\n", best_large);
    std::printf("ratio: %.2f\n", best_large / best_small);
    return 0;
}
