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

// Every scratch name is one letter, a number when there are several, a part letter with its own
// number where a piece has parts, and an extension: the piece's own or one of the fixed ones.
// The names below are built from these, and clear() recognises exactly what they can build.
const QString KINDS = QStringLiteral("cpqskt");  // copy, piece, checked piece, smart cut, keys,
                                                 // tagged piece
const QString PARTS = QStringLiteral("htm");    // a smart-cut piece's head, tail and middle
const QStringList FIXED_EXTS{QStringLiteral("ts"), QStringLiteral("webm"), QStringLiteral("csv"),
                             QStringLiteral("ffconcat"), QStringLiteral("crc")};

QString scratch_name(QChar kind, const QString& number, const QString& part, const QString& ext)
{
    Q_ASSERT(KINDS.contains(kind) && (part.isEmpty() || PARTS.contains(part.front())));
    const QString base = kind + number + part;
    return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

QString numbered(int n)
{
    return QString::number(n);
}

}  // namespace

QString work_folder_name(const QString& stem)
{
    return stem + QStringLiteral(".cjtmp");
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

QString WorkFolder::copy_pattern() const
{
    // The segment muxer reads its whole output name as a pattern: every "%" of the folder and
    // the extension is written "%%".
    QString folder = path_;
    folder.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString ext = ext_;
    ext.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QDir::toNativeSeparators(QDir(folder).filePath(scratch_name(QLatin1Char('c'), QStringLiteral("%03d"), {}, ext)));
}

QString WorkFolder::copy_piece(int index) const
{
    return file_path(scratch_name(QLatin1Char('c'), numbered(index).rightJustified(3, QLatin1Char('0')), {}, ext_));
}

QString WorkFolder::copy_list() const
{
    return file_path(scratch_name(QLatin1Char('c'), {}, {}, QStringLiteral("csv")));
}

QString WorkFolder::encoded_piece(int n) const
{
    return file_path(scratch_name(QLatin1Char('p'), numbered(n), {}, ext_));
}

QString WorkFolder::checked_piece(int n) const
{
    return file_path(scratch_name(QLatin1Char('q'), numbered(n), {}, ext_));
}

QString WorkFolder::tagged_piece(int n) const
{
    return file_path(scratch_name(QLatin1Char('t'), numbered(n), {}, ext_));
}

QString WorkFolder::smart_piece(int n) const
{
    return file_path(scratch_name(QLatin1Char('s'), numbered(n), {}, ext_));
}

QString WorkFolder::smart_part(int n, QChar part, const QString& part_ext) const
{
    return file_path(scratch_name(QLatin1Char('s'), numbered(n), QString(part), part_ext));
}

QString WorkFolder::smart_middle_pattern(int n, const QString& part_ext) const
{
    return file_path(scratch_name(QLatin1Char('s'), numbered(n), QStringLiteral("m%d"), part_ext));
}

QString WorkFolder::smart_middle(int n, int index, const QString& part_ext) const
{
    return file_path(scratch_name(QLatin1Char('s'), numbered(n), QLatin1Char('m') + numbered(index), part_ext));
}

QString WorkFolder::smart_list(int n) const
{
    return file_path(scratch_name(QLatin1Char('s'), numbered(n), {}, QStringLiteral("ffconcat")));
}

QString WorkFolder::smart_reference(int n) const
{
    return file_path(scratch_name(QLatin1Char('s'), numbered(n), QStringLiteral("r"), QStringLiteral("nut")));
}

QString WorkFolder::smart_keys() const
{
    return file_path(scratch_name(QLatin1Char('k'), {}, {}, QStringLiteral("crc")));
}

void WorkFolder::clear() const
{
    QStringList exts = FIXED_EXTS;
    if (!ext_.isEmpty())
        exts << ext_;
    for (QString& e : exts)
        e = QRegularExpression::escape(e);
    // What scratch_name can build: a kind, a number, a part with a number, an extension (none
    // when the pieces have none).
    const QRegularExpression own(QStringLiteral("^[") + KINDS + QStringLiteral("][0-9]*(?:[") + PARTS
                                 + QStringLiteral("][0-9]*)?(?:\\.(?:") + exts.join(QLatin1Char('|'))
                                 + QStringLiteral("))") + (ext_.isEmpty() ? QStringLiteral("?") : QString())
                                 + QStringLiteral("$"));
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
