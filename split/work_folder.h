#pragma once
// The private folder a task writes its pieces into before they are proven whole. It lies in the
// output folder, so that a proven piece takes its final name by a rename on the same disk. The
// program creates it itself and only when nothing of that name is there, so FFmpeg never writes
// through a link or over a file somebody else put in its way. Its name is a few bytes longer than
// the stem and the files inside have short names: a source whose pieces' names fit the disk's
// limits never fails for the length of a temporary name.

#include <QString>
#include <optional>

// "{stem}.cjtmp": the work folder's name for pieces named after `stem`.
QString work_folder_name(const QString& stem);

class WorkFolder {
public:
    // Makes the folder `name` in `output_dir`. A folder of that name left behind by an earlier
    // run of the same task (the program was killed) is emptied of the names the task writes and
    // made again; anything else of that name is left alone and the folder is not made.
    WorkFolder(const QString& output_dir, const QString& name, const QString& ext);
    // Removes what the task wrote and the folder itself, when it is empty then.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool ok() const { return !error_; }
    // Why the folder could not be made.
    QString error() const { return error_.value_or(QString()); }
    QString path() const { return path_; }

    // The scratch files, each path handed out here and nowhere else, so that the folder knows
    // every name it clears. A copy run's pieces "c000.{ext}", "c001.{ext}" … (as FFmpeg's segment
    // muxer pattern "c%03d.{ext}", its folder part escaped too) and their list "c.csv".
    QString copy_pattern() const;
    QString copy_piece(int index) const;
    QString copy_list() const;
    // A re-encoded piece "p{n}.{ext}", and where it waits while its size is judged, "q{n}.{ext}".
    QString encoded_piece(int n) const;
    QString checked_piece(int n) const;
    // A proven piece written again with its own tags or cover picture, "t{n}.{ext}".
    QString tagged_piece(int n) const;
    // A smart-cut piece "s{n}.{ext}"; its re-encoded head and tail "s{n}h.{part_ext}" and
    // "s{n}t.{part_ext}"; its copied middle "s{n}m0.{part_ext}" … (pattern "s{n}m%d.{part_ext}");
    // its join list "s{n}.ffconcat"; its packet listing "s{n}.crc"; the source's IDR listing "k.crc".
    QString smart_piece(int n) const;
    QString smart_part(int n, QChar part, const QString& part_ext) const;
    QString smart_middle_pattern(int n, const QString& part_ext) const;
    QString smart_middle(int n, int index, const QString& part_ext) const;
    QString smart_list(int n) const;
    QString smart_reference(int n) const;  // the source's pictures its proof compares
    QString smart_keys() const;

    // Removes the task's own files from the folder (a stopped run's unfinished pieces): every
    // name the folder hands out, and nothing else.
    void clear() const;

private:
    QString file_path(const QString& name) const;

    QString path_;
    QString ext_;
    std::optional<QString> error_;
};

// Gives a proven piece its final name, replacing a file of that name (never a folder); the
// system's error text when that fails.
std::optional<QString> move_into_place(const QString& from, const QString& to);
