/*
 * Judges an output path by its text alone, without looking at the disk. The system-folder test
 * normalises before comparing, and outside Windows it runs both the Windows and the Unix lists.
 */
#include "ui/output_folder.h"

#include "engine/path_rules.h"

#include <QDir>

bool is_windows_absolute_path(const QString& path)
{
    const auto is_sep = [](QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); };
    // The bound of 128 keeps isLetter from accepting a non-ASCII letter as a drive. "C:" and
    // "C:foo" fail for want of a separator at index 2.
    if (path.size() >= 3 && path.at(0).isLetter() && path.at(0).unicode() < 128
        && path.at(1) == QLatin1Char(':') && is_sep(path.at(2)))
        return true;
    return path.size() >= 2 && is_sep(path.at(0)) && is_sep(path.at(1));
}

bool is_absolute_output_path(const QString& path)
{
#ifdef Q_OS_WIN
    return is_windows_absolute_path(path);
#else
    // Not QDir::isAbsolutePath, which also takes ":name" (a Qt resource path) as absolute.
    return path.startsWith(QLatin1Char('/'));
#endif
}

bool is_system_folder(const QString& path)
{
    const QString normalized = normalize_windows_path(path);
    for (const char* prefix : {"C:\\Windows", "C:\\Program Files", "C:\\Program Files (x86)"}) {
        if (normalized.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
#ifndef Q_OS_WIN
    if (is_absolute_output_path(path)) {
        const QString clean = QDir::cleanPath(path);
        for (const char* dir : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64",
                                "/libx32", "/proc", "/sbin", "/sys", "/usr"}) {
            const QLatin1String d(dir);
            // Equality is tested first, so clean is longer than d when at() runs. "/usr/x"
            // matches, "/usr2" does not.
            if (clean == d || (clean.startsWith(d) && clean.at(d.size()) == QLatin1Char('/')))
                return true;
        }
    }
#endif
    return false;
}
