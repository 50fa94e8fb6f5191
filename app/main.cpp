// 澄剪: cuts video and audio files into pieces with FFmpeg.
#include "ui/app_info.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTranslator>

namespace {

// Qt's own texts (the Yes and No of a question box, a line edit's menu) in Simplified Chinese,
// when the program's folder brings them along, as the Windows package does.
void install_qt_translation(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    const QString folder = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
    if (translator->load(QStringLiteral("qtbase_zh_CN"), folder))
        QApplication::installTranslator(translator);
}

}  // namespace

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
