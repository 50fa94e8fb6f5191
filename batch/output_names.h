#pragma once
// Keeps a batch from writing over the user's files: no piece may land on a source file of the
// list or on a piece that an earlier task of the same batch writes. Files are compared by what
// they really are, not only by their path texts: a symbolic link, a hard link or a differently
// cased path that reaches a source counts as that source.

#include "split/split_task.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <unordered_map>

// The paths of the pieces a task writes, in plan order, with `stem` in place of the source's
// own name stem (empty: the source's stem). The names follow the split runner's rules.
QStringList planned_output_paths(const SplitTask& task, const QString& stem = {});

// A set of files known by identity. A path is in the set when its folded, link-resolved text is
// one of the members', or when it names an existing file that is the same file as an existing
// member (checked with std::filesystem::equivalent).
class FileIdentitySet {
public:
    void add(const QString& path);
    bool contains(const QString& path) const;

private:
    QSet<QString> keys_;
    // Existing members by size: only files of the same size can be the same file.
    std::unordered_multimap<std::uintmax_t, std::filesystem::path> existing_;
};

class OutputNameGuard {
public:
    // sources: every file of the list, whether or not it yields a task.
    explicit OutputNameGuard(const QStringList& sources);

    // The stem for the task's pieces: empty when the source's own stem is safe, otherwise the
    // first of "{stem} (2)", "{stem} (3)", … whose pieces touch no source and no piece claimed
    // before. The chosen pieces are claimed for the rest of the batch. The task's outdir must
    // exist already.
    QString choose_stem(const SplitTask& task);

private:
    bool collides(const QStringList& outputs) const;

    FileIdentitySet sources_;
    FileIdentitySet claimed_;
};
