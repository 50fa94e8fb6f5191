/*
 * Tries two catalog names in each of two folders and stops at the first that both loads and
 * installs. The folder outranks the name, so a "qt" catalog beside the program wins over an
 * installed "qtbase".
 */
#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

bool install_qt_translation(QCoreApplication& app)
{
    const QStringList folders{
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // windeployqt combines the catalogs of the modules in use into qt_zh_CN.qm.
    const QStringList names{QStringLiteral("qtbase"), QStringLiteral("qt")};
    // Parented to the application because installing does not take ownership, and the translator
    // must outlive this function.
    auto* translator = new QTranslator(&app);
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            if (translator->load(QLocale(QLocale::Chinese, QLocale::China), name,
                                 QStringLiteral("_"), folder)
                && QCoreApplication::installTranslator(translator))
                return true;
        }
    }
    delete translator;
    return false;
}
