/*
 * Lists a folder's media files depth first, handing each path to a callback as it is met. Each
 * level finishes its own files before it recurses into the subfolders it gathered.
 */
#include "batch/folder_walk.h"

#include "batch/file_entry.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

namespace {

QString join_path(const QString& folder, const QString& name)
{
    // A root such as "/" already ends in a separator, and a second one would change the path's
    // text.
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
#ifdef Q_OS_WIN
    if (folder.endsWith(QLatin1Char('\\')))
        return folder + name;
#endif
    return folder + QLatin1Char('/') + name;
}

// A link to a folder (or, on Windows, a junction) is listed but never walked.
bool is_folder_link(const QFileInfo& fi)
{
#ifdef Q_OS_WIN
    return fi.isSymbolicLink() || fi.isJunction();
#else
    return fi.isSymLink();
#endif
}

}  // namespace

void walk_media_folder(const QString& folder, const std::function<void(const QString& path)>& found)
{
    QStringList subfolders;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const QString path = join_path(folder, fi.fileName());
        if (fi.isDir()) {
            // Following links could lead back to a parent folder and recurse without end.
            if (!is_folder_link(fi))
                subfolders << path;
            // A folder named like "clip.mp4" stops here and is not reported as a media file.
            continue;
        }
        if (is_media_file(fi.fileName()))
            found(path);
    }
    for (const QString& sub : subfolders)
        walk_media_folder(sub, found);
}
