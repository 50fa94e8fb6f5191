/*
 * Normalises path text by setting a drive or network prefix aside and rebuilding the rest on a
 * stack of components, so ".." cannot eat into the prefix. The Windows rules work on text alone.
 * folded_absolute_path also depends on the process, because a relative path is resolved against
 * its current directory.
 */
#include "engine/path_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// Splits off "C:", "\\server\share" or nothing, so the rest can be handled as components.
QString split_prefix(QString& p)
{
    // p keeps the remainder: "C:a" leaves "a", "C:\a" leaves "\a", and only the second counts as
    // rooted.
    if (p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter()) {
        const QString drive = p.left(2);
        p = p.mid(2);
        return drive;
    }
    // Three or more leading separators are no network prefix; they collapse to one root separator.
    if (p.startsWith(QLatin1String("\\\\")) && !p.startsWith(QLatin1String("\\\\\\"))) {
        // \\server\share: the two components after the double separator belong to the prefix.
        qsizetype i = p.indexOf(QLatin1Char('\\'), 2);
        if (i < 0) {
            const QString all = p;
            p.clear();
            return all;
        }
        qsizetype j = p.indexOf(QLatin1Char('\\'), i + 1);
        if (j < 0)
            j = p.size();
        const QString unc = p.left(j);
        p = p.mid(j);
        return unc;
    }
    return {};
}

}  // namespace

QString normalize_windows_path(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString prefix = split_prefix(p);
    const bool rooted = p.startsWith(QLatin1Char('\\'));

    QStringList out;
    for (const QString& part : p.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A leading ".." survives only in an unrooted path: "a\..\..\b" gives "..\b", while
            // "\..\b" gives "\b".
            if (!out.isEmpty() && out.last() != QLatin1String(".."))
                out.removeLast();
            else if (!rooted)
                out.append(part);
            continue;
        }
        out.append(part);
    }
    QString result = prefix;
    if (rooted)
        result += QLatin1Char('\\');
    result += out.join(QLatin1Char('\\'));
    return result.isEmpty() ? QStringLiteral(".") : result;
}

QString normalize_native_path(const QString& path)
{
#ifdef Q_OS_WIN
    return normalize_windows_path(path);
#else
    return path.isEmpty() ? QStringLiteral(".") : QDir::cleanPath(path);
#endif
}

QString folded_absolute_path(const QString& path)
{
    const QString abs = normalize_native_path(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
    return abs.toLower();
#else
    return abs;
#endif
}
