/*
 * Judges an output folder by its text first and by the disk last. check_output_dir reaches
 * create_folder or folder_creatable only after both text tests have passed, so a refused path is
 * never created. Both disk functions return nullopt for success and the system's message for
 * failure, which lets the caller treat them alike.
 */
#include "batch/output_folder.h"

#include "engine/path_rules.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path fs_path(const QString& dir)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(dir.toStdWString());
#else
    return std::filesystem::path(dir.toStdU16String());
#endif
}

}  // namespace

bool is_windows_absolute_path(const QString& path)
{
    const auto is_sep = [](QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); };
    // isLetter also accepts letters such as "É", so the limit of 128 keeps drives to A to Z.
    // "C:foo" fails, being relative to the drive's current folder.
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
        // Cleaning first resolves ".." and doubled slashes in the text, so "/home/../etc" is
        // compared as "/etc".
        const QString clean = QDir::cleanPath(path);
        for (const char* dir : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64",
                                "/libx32", "/proc", "/sbin", "/sys", "/usr"}) {
            const QLatin1String d(dir);
            // The slash test refuses "/usr/local" but not "/usrdata". Reading at d.size() stays in
            // range, because a text that starts with d and differs from it must be longer.
            if (clean == d || (clean.startsWith(d) && clean.at(d.size()) == QLatin1Char('/')))
                return true;
        }
    }
#endif
    return false;
}

std::optional<QString> create_folder(const QString& dir)
{
    const std::filesystem::path path = fs_path(dir);
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Asked separately so that a path which exists but is no folder is reported even if
    // create_directories set no error.
    if (!ec && !std::filesystem::is_directory(path, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec)
        return std::nullopt;
    return QString::fromLocal8Bit(ec.message());
}

std::optional<QString> folder_creatable(const QString& dir)
{
    const auto text = [](std::errc e) {
        return QString::fromLocal8Bit(std::make_error_code(e).message());
    };
    // Climbs from the wanted folder to the nearest thing that exists. For /data/a/b with only
    // /data present, b and a are found missing, and then /data must be a writable folder.
    // Normalising first removes "..", so each parent_path is a real step up.
    std::filesystem::path p = std::filesystem::absolute(fs_path(dir)).lexically_normal();
    bool missing = false;
    for (;;) {
        std::error_code ec;
        const std::filesystem::file_status st = std::filesystem::status(p, ec);
        if (std::filesystem::exists(st)) {
            if (!std::filesystem::is_directory(st))
                return text(std::errc::not_a_directory);
            // Only a folder still to be made needs the right to write into its parent.
            if (missing && !QFileInfo(QString::fromStdU16String(p.u16string())).isWritable())
                return text(std::errc::permission_denied);
            return std::nullopt;
        }
        // A root is its own parent, so without this stop the loop would not end when even the root
        // does not exist.
        if (!p.has_relative_path() || p.parent_path() == p)
            return text(std::errc::no_such_file_or_directory);
        missing = true;
        p = p.parent_path();
    }
}

OutputDirCheck check_output_dir(const QString& dir, bool create)
{
    if (!is_absolute_output_path(dir))
        return {OutputDirProblem::not_absolute, {}};
    if (is_system_folder(dir))
        return {OutputDirProblem::system_folder, {}};
    if (const std::optional<QString> error = create ? create_folder(dir) : folder_creatable(dir))
        return {OutputDirProblem::cannot_create, *error};
    return {};
}
