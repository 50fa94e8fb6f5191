#include "split/work_folder.h"

#include <QDir>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path to_path(const QString& s)
{
    return fs::path(s.toStdU16String());
}

QString system_text(const std::error_code& ec)
{
    return QString::fromLocal8Bit(ec.message());
}

}  // namespace

QString work_folder_name(const QString& stem)
{
    return stem + QStringLiteral(".cjtmp");
}

QString copy_piece_pattern(const QString& ext)
{
    // The segment muxer reads its output name as a pattern: a "%" of the extension is written "%%".
    QString e = ext;
    e.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QStringLiteral("c%03d") + (e.isEmpty() ? QString() : QLatin1Char('.') + e);
}

QString copy_piece_name(int index, const QString& ext)
{
    const QString base = QLatin1Char('c') + QString::number(index).rightJustified(3, QLatin1Char('0'));
    return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

QString copy_list_name()
{
    return QStringLiteral("c.csv");
}

QString encoded_piece_name(int n, const QString& ext)
{
    const QString base = QLatin1Char('p') + QString::number(n);
    return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

QString smart_piece_name(int n, const QString& ext)
{
    const QString base = QLatin1Char('s') + QString::number(n);
    return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

QString smart_part_name(int n, QChar part, const QString& part_ext)
{
    return QLatin1Char('s') + QString::number(n) + part + QLatin1Char('.') + part_ext;
}

QString smart_middle_pattern(int n, const QString& part_ext)
{
    return QLatin1Char('s') + QString::number(n) + QStringLiteral("m%d.") + part_ext;
}

QString smart_list_name(int n)
{
    return QLatin1Char('s') + QString::number(n) + QStringLiteral(".ffconcat");
}

QString smart_keys_name()
{
    return QStringLiteral("k.crc");
}

WorkFolder::WorkFolder(const QString& output_dir, const QString& name, const QString& ext)
    : path_(QDir::toNativeSeparators(QDir(output_dir).filePath(name))), ext_(ext)
{
    const fs::path p = to_path(path_);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    if (fs::is_directory(st)) {
        // Left behind by a run of this task that could not clean up (the program was killed).
        clear();
        fs::remove(p, ec);
        if (ec) {
            error_ = QStringLiteral("上次留下的临时文件夹里还有别的文件，没有动它");
            return;
        }
    } else if (fs::exists(st)) {
        error_ = QStringLiteral("已有同名的文件，没有动它");
        return;
    }
    if (!fs::create_directory(p, ec)) {
        error_ = ec ? system_text(ec) : QStringLiteral("已有同名的文件，没有动它");
        return;
    }
}

WorkFolder::~WorkFolder()
{
    if (!ok())
        return;
    clear();
    std::error_code ec;
    fs::remove(to_path(path_), ec);  // only when empty; anything else stays
}

QString WorkFolder::file_path(const QString& name) const
{
    return QDir::toNativeSeparators(QDir(path_).filePath(name));
}

void WorkFolder::clear() const
{
    const QString e = QRegularExpression::escape(ext_);
    const QString dot_ext = e.isEmpty() ? QString() : QStringLiteral("\\.") + e;
    const QRegularExpression own(QStringLiteral("^(?:[cp][0-9]+") + dot_ext + QStringLiteral("|c\\.csv|s[0-9]+")
                                 + dot_ext + QStringLiteral("|s[0-9]+(?:[ht]|m[0-9]+)\\.(?:ts|webm)|s[0-9]+\\.ffconcat|k\\.crc)$"));
    std::error_code ec;
    fs::directory_iterator it(to_path(path_), ec);
    if (ec)
        return;
    for (const fs::directory_entry& entry : it) {
        const QString name = QString::fromStdU16String(entry.path().filename().u16string());
        if (own.match(name).hasMatch()) {
            std::error_code rm;
            fs::remove(entry.path(), rm);
        }
    }
}

std::optional<QString> move_into_place(const QString& from, const QString& to)
{
    std::error_code ec;
    const fs::path target = to_path(to);
    if (fs::is_directory(fs::symlink_status(target, ec)))
        return QStringLiteral("同名的是一个文件夹");
    fs::rename(to_path(from), target, ec);
    if (!ec)
        return std::nullopt;
    return system_text(ec);
}
