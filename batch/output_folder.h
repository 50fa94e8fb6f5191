#pragma once
// Rules for a typed or chosen output folder. The Windows rules are pure text functions, so they
// behave the same on every platform.

#include <QString>
#include <optional>

// Drive letter, colon and separator, or a network path beginning with two separators.
bool is_windows_absolute_path(const QString& path);

// Absolute by the rules of the platform the program runs on.
bool is_absolute_output_path(const QString& path);

// The lexically normalised folder begins (ignoring case) with C:\Windows, C:\Program Files or
// C:\Program Files (x86): a plain prefix test, so C:\Windowsfoo is refused too. Elsewhere than on
// Windows the folders of the operating system itself are refused as well: /bin, /boot, /dev,
// /etc, /lib (and /lib32, /lib64, /libx32), /proc, /sbin, /sys, /usr and everything inside them.
bool is_system_folder(const QString& path);

// Creates the folder with all missing parents; an existing folder is fine. The system's error
// text when that fails.
std::optional<QString> create_folder(const QString& dir);

// Whether create_folder would succeed, touching nothing: the folder exists, or its nearest
// existing parent is a folder that may be written to. The reason when it would fail.
std::optional<QString> folder_creatable(const QString& dir);

// The checks of a typed output folder (already trimmed, not empty), in the order 开始分割 makes
// them. With create, the folder is created as the last check; without, it is only asked whether
// it could be.
enum class OutputDirProblem { none, not_absolute, system_folder, cannot_create };
struct OutputDirCheck {
    OutputDirProblem problem = OutputDirProblem::none;
    QString error;  // the system's text, for cannot_create
};
OutputDirCheck check_output_dir(const QString& dir, bool create);
