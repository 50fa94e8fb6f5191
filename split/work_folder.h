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

// Names inside the work folder: stream-copied pieces "c000.{ext}", "c001.{ext}" …; the piece
// list of a stream-copy run "c.csv"; a re-encoded piece "p{n}.{ext}".
QString copy_piece_pattern(const QString& ext);  // "c%03d.{ext}", for FFmpeg's segment muxer
QString copy_piece_name(int index, const QString& ext);
QString copy_list_name();
QString encoded_piece_name(int n, const QString& ext);
// A smart-cut piece "s{n}.{ext}", its re-encoded head and tail "s{n}h.ts" and "s{n}t.ts" (or .webm),
// its copied middle's files "s{n}m0.ts", "s{n}m1.ts" … (pattern "s{n}m%d.ts") and its join list
// "s{n}.ffconcat".
QString smart_piece_name(int n, const QString& ext);
QString smart_part_name(int n, QChar part, const QString& part_ext);
QString smart_middle_pattern(int n, const QString& part_ext);
QString smart_list_name(int n);
// The listing of a source's IDR pictures, "k.crc".
QString smart_keys_name();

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
    QString file_path(const QString& name) const;

    // Removes the task's own files from the folder (a stopped run's unfinished pieces).
    void clear() const;

private:
    QString path_;
    QString ext_;
    std::optional<QString> error_;
};

// Gives a proven piece its final name, replacing a file of that name (never a folder); the
// system's error text when that fails.
std::optional<QString> move_into_place(const QString& from, const QString& to);
