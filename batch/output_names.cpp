#include "batch/output_names.h"

#include "split/planned_outcomes.h"
#include "split/split_runner.h"
#include "split/work_folder.h"

#include <QDir>
#include <QFileInfo>

#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path to_path(const QString& s)
{
#ifdef Q_OS_WIN
    return fs::path(s.toStdWString());
#else
    return fs::path(s.toStdU16String());
#endif
}

// The absolute path with every symbolic link resolved that can be resolved: the folders that
// exist, and the last component when it is a link (followed even when its target is missing, so
// that a dangling link to a file not yet written still names that file).
fs::path resolved(const QString& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(to_path(path), ec);
    if (ec)
        p = to_path(path);
    for (int hops = 0; hops < 40; ++hops) {
        fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
        if (ec)
            parent = p.parent_path().lexically_normal();
        p = parent / p.filename();
        const fs::file_status st = fs::symlink_status(p, ec);
        if (ec || !fs::is_symlink(st))
            break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = target.is_absolute() ? target : parent / target;
    }
    return p.lexically_normal();
}

QString identity_key(const QString& path)
{
    const QString text = QString::fromStdU16String(resolved(path).u16string());
#ifdef Q_OS_WIN
    // Windows disks ignore letter case.
    return text.toLower();
#else
    return text;
#endif
}

// The work folder a task's pieces are written in first. Tasks run one after another, so two of
// them may share it; it must only never be a source.
QString work_folder_path(const SplitTask& task, const QString& stem)
{
    SplitTask t = task;
    t.output_stem = stem;
    const CutSettings s = cut_settings(t, QString());
    return QDir::toNativeSeparators(QDir(task.outdir).filePath(work_folder_name(s.stem)));
}

}  // namespace

QStringList planned_output_paths(const SplitTask& task, const QString& stem)
{
    SplitTask t = task;
    t.output_stem = stem;
    QStringList out;
    for (const PieceOutcome& p : planned_outcomes(t))
        out << p.path;
    return out;
}

void FileIdentitySet::add(const QString& path)
{
    keys_.insert(identity_key(path));
    std::error_code ec;
    const fs::path p = to_path(path);
    const std::uintmax_t size = fs::file_size(p, ec);
    if (!ec)
        existing_.emplace(size, p);
}

bool FileIdentitySet::contains(const QString& path) const
{
    if (keys_.contains(identity_key(path)))
        return true;
    std::error_code ec;
    const fs::path p = to_path(path);
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec)
        return false;  // not an existing file: the texts have decided
    const auto [first, last] = existing_.equal_range(size);
    for (auto it = first; it != last; ++it) {
        if (fs::equivalent(p, it->second, ec) && !ec)
            return true;
    }
    return false;
}

OutputNameGuard::OutputNameGuard(const QStringList& sources)
{
    for (const QString& s : sources)
        sources_.add(s);
}

bool OutputNameGuard::collides(const QStringList& outputs) const
{
    for (const QString& o : outputs) {
        if (sources_.contains(o) || claimed_.contains(o))
            return true;
    }
    return false;
}

QString OutputNameGuard::choose_stem(const SplitTask& task)
{
    SplitTask plain = task;
    plain.output_stem.clear();
    const QString own_stem = cut_settings(plain, QString()).stem;
    for (int k = 1;; ++k) {
        const QString stem =
            k == 1 ? QString() : own_stem + QStringLiteral(" (") + QString::number(k) + QLatin1Char(')');
        const QStringList pieces = planned_output_paths(task, stem);
        if (!collides(pieces) && !sources_.contains(work_folder_path(task, stem))) {
            for (const QString& o : pieces)
                claimed_.add(o);
            return stem;
        }
    }
}
