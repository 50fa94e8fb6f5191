// 澄剪: cuts video and audio files into pieces with FFmpeg.
#include "ui/app_info.h"
#include "ui/main_window.h"
#include "ui/qt_translation.h"

#include <QApplication>
#include <QGuiApplication>

int main(int argc, char* argv[])
{
    // Fractional scale factors as they are; must happen before the application object exists.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    install_qt_translation(app);

    MainWindow w;
    w.show();
    return QApplication::exec();
}
