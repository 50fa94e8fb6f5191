#pragma once
// Opening a folder in the desktop's file manager: `explorer` on Windows, the desktop's own
// folder opener elsewhere. A hook can take its place, so that tests see which folder would be
// opened without starting anything.

#include <QString>
#include <functional>

using FolderOpenerHook = std::function<void(const QString& folder)>;

// Replaces the real opener; an empty hook brings it back.
void set_folder_opener_hook(FolderOpenerHook hook);

// Starts the file manager on the folder without waiting for it. Errors are ignored.
void open_folder(const QString& folder);
