#pragma once
// Whether a stream-copied piece's first pictures decode cleanly. A copy that starts on a picture a
// decoder cannot start from (an I-frame of an open GOP whose next pictures refer back to the one
// before it, a recovery point that is not an IDR) opens with broken or missing pictures, though the
// piece has the right length and starts at the right time. Only decoding its opening shows that.

#include "engine/media_streams.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How many pictures of each piece are decoded: enough for the pictures that follow the first in
// decoding order and are shown before it, which is where a false entry point breaks.
inline constexpr int START_CHECK_PICTURES = 8;

// A piece that starts on a clean entry point (an H.264 IDR picture; an HEVC IDR or BLA picture
// whose leading pictures all decode) has no later picture that refers to one before its start:
// decoding its first picture proves the start as far as the eight do.
inline constexpr int CLEAN_START_CHECK_PICTURES = 1;

// How many opening pictures prove a piece that starts at `start`: CLEAN_START_CHECK_PICTURES when
// a time of `clean_entries` (ascending: the file's listed clean entry points) lies within a
// millisecond's half of it, else START_CHECK_PICTURES.
int start_check_pictures(double start, const QList<double>& clean_entries);

// The source's listed clean entry points, when its picture's codec has such (see
// clean_entry_units): the keyframe listing of this run of the program holds only those. Empty
// when the codec has none or the keyframes were not listed.
QList<double> listed_clean_entries(const QString& source, const std::optional<MediaInfo>& info);

// Files per FFmpeg run: keeps the command line far below what Windows allows.
inline constexpr int START_CHECK_FILES_PER_RUN = 16;

// For the files whose opening pictures FFmpeg's decoder complains about, the first complaint, by
// index into `files`; `pictures` says how many of each file's are decoded. FFmpeg decodes several
// files in one run; a run with complaints is repeated per file to know whose they are. A file
// without a moving picture has nothing to check.
QHash<int, QString> unclean_starts(const QStringList& files, const QList<int>& pictures,
                                   const QString& ffmpeg_path);

// What one FFmpeg run says of some files: each file's header, read as probe_media_infos reads it,
// and whether the decoder complained of the opening pictures of those it decoded.
struct DescribedFiles {
    QList<MediaInfo> headers;  // one per file, in order
    bool complained = false;   // then unclean_starts() tells which of them
};

// Reads the headers of `files` and decodes the opening pictures of each, as many as `pictures`
// says (0: none), in one FFmpeg run, which spares opening each file twice. None when that run could
// not describe every file or failed, when no file is to be decoded, or for more than
// START_CHECK_FILES_PER_RUN files: the caller then reads and decodes them apart.
std::optional<DescribedFiles> describe_and_decode_starts(const QStringList& files,
                                                        const QList<int>& pictures,
                                                        const QString& ffmpeg_path);

// "  开头的画面无法正确解码（…）": the failure line of such a piece.
QString unclean_start_line(const QString& complaint);
