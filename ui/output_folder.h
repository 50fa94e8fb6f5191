#pragma once
// Rules for a typed or chosen output folder. The Windows rules are pure text functions, so they
// behave the same on every platform.

#include <QString>

// Drive letter, colon and separator, or a network path beginning with two separators.
bool is_windows_absolute_path(const QString& path);

// Absolute by the rules of the platform the program runs on.
bool is_absolute_output_path(const QString& path);

// The lexically normalised folder begins (ignoring case) with C:\Windows, C:\Program Files or
// C:\Program Files (x86): a plain prefix test, so C:\Windowsfoo is refused too. Elsewhere than on
// Windows the folders of the operating system itself are refused as well: /bin, /boot, /dev,
// /etc, /lib (and /lib32, /lib64, /libx32), /proc, /sbin, /sys, /usr and everything inside them.
bool is_system_folder(const QString& path);
