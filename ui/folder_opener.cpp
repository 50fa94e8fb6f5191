/*
 * Hands the folder to the hook when one is set, otherwise to the platform's own opener, and passes
 * its success back.
 */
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

bool open_folder(const QString& folder)
{
    if (hook())
        return hook()(folder);
#ifdef Q_OS_WIN
    return QProcess::startDetached(QStringLiteral("explorer"), {normalize_windows_path(folder)});
#else
    // fromLocalFile keeps a # in a folder name from starting a URL fragment.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
#endif
}
