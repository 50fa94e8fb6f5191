#pragma once
// Opening a folder in the desktop's file manager: `explorer` on Windows, the desktop's own
// folder opener elsewhere. A hook can take its place, so that tests see which folder would be
// opened without starting anything.

#include <QString>
#include <functional>

// Returns whether the folder could be opened.
using FolderOpenerHook = std::function<bool(const QString& folder)>;

// Replaces the real opener; an empty hook brings it back.
void set_folder_opener_hook(FolderOpenerHook hook);

// Starts the file manager on the folder without waiting for it. False when that failed (no
// file manager, nothing registered for folders).
bool open_folder(const QString& folder);
