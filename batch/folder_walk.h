#pragma once
// Which files a folder contributes to the list, in which order, as 添加文件夹 walks it.

#include <QString>
#include <functional>

// Top down: the folder's own media files first, in the order the file system lists them, then
// each subfolder in turn. Links to folders (and junctions on Windows) are never walked; folders
// that cannot be read list nothing. Calls found with each media file's path (the folder's text
// joined with the name).
void walk_media_folder(const QString& folder, const std::function<void(const QString& path)>& found);
