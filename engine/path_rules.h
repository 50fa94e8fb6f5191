#pragma once
// Pure path text rules. The Windows rules are plain text functions so they behave the same on
// every platform and can be tested anywhere.

#include <QString>

// Lexical Windows normalisation: "/" becomes "\", repeated separators collapse (a leading "\\"
// of a network path is kept), "." components go and ".." removes the component before it.
// Letter case is kept; a relative path stays relative.
QString normalize_windows_path(const QString& path);

// The same path normalised by the rules of the platform the program runs on (the Windows rules
// on Windows, clean-path rules elsewhere). Letter case is kept.
QString normalize_native_path(const QString& path);

// Absolute, normalised and, on Windows, lower-cased: one text per file for the platform.
QString folded_absolute_path(const QString& path);
