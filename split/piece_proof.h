#pragma once
// Whether a written piece is what the plan asked for, before it may take its final name. FFmpeg's
// exit code proves little: it exits 0 after failing to write a file's trailer on a full disk, and
// a stream copy may start somewhere else than planned. So a piece is checked from outside: what
// FFmpeg said while writing, the length its own header tells, and where it really starts in the
// source.

#include "engine/media_streams.h"

#include <QString>
#include <optional>

// A line in which FFmpeg reports that writing the output failed (the trailer, closing the file,
// a full disk, an I/O error), even when it goes on to exit with code 0.
bool reports_write_error(const QString& line);

// How far a piece's header may disagree with the length it should have: half a second, or 5 % of
// a long piece (containers round and count the last frame differently).
double length_tolerance(double seconds);

// Why a freshly written piece is no good, or none when it is whole: it must be media (a duration
// and a stream) and its header's duration must not fall short of `expected_length` by more than
// length_tolerance (a truncated file, a run that stopped early). It may be longer: a copy can carry
// a subtitle or timecode packet that lasts past the piece's end. A piece that runs to the source's
// end has no length to reach: the source may end before its measured duration.
std::optional<QString> check_piece_length(const std::optional<MediaInfo>& piece,
                                          double expected_length, bool runs_to_end);

// Why a stream-copied piece does not start where the plan put it, or none. A piece planned on a
// keyframe must start on it (FFmpeg may report the start of a split a few milliseconds off);
// otherwise the copy can only start at the first packet at or after the planned time, which for
// sound is less than a second later.
// Why a stream-copied piece runs past its planned end, or none: the next copied piece started late
// and this one holds its opening, or the run's last piece reached the first keyframe after its end.
// `split_on_keyframe`: the piece was ended by a split at a keyframe, which must lie on its end;
// `end_is_keyframe`: the planned end is the next piece's keyframe, as the reason says.
std::optional<QString> check_copy_end(double actual_end, double planned_end, bool split_on_keyframe,
                                      bool end_is_keyframe);

std::optional<QString> check_copy_start(double actual_start, double planned_start,
                                        bool planned_on_keyframe);
