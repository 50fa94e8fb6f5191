#include "ui/folder_opener.h"

#include "engine/path_rules.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

FolderOpenerHook& hook()
{
    static FolderOpenerHook h;
    return h;
}

}  // namespace

void set_folder_opener_hook(FolderOpenerHook h)
{
    hook() = std::move(h);
}

void open_folder(const QString& folder)
{
    if (hook()) {
        hook()(folder);
        return;
    }
#ifdef Q_OS_WIN
    QProcess::startDetached(QStringLiteral("explorer"), {normalize_windows_path(folder)});
#else
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
#endif
}
