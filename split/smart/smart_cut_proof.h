#pragma once
// Whether a smart-cut piece is what its plan promised, checked from outside before it gets its
// name. Its packets: the count of pictures is the source's for the piece's range, timestamps always
// increase, the middle is the source's own packets at the source's own times, and the sound starts
// with the picture. Its pictures, decoded and set beside the source's (which are decoded while the
// piece is made): the first and the last are the source's at the piece's start and just before its
// end, the middle decodes from its own keyframe after the new head into the source's very
// pictures, and nothing decoded reports an error.

#include "split/smart/smart_cut_commands.h"

#include <QString>
#include <atomic>
#include <optional>

// A re-encoded picture differs from the source's by coding noise only; a wrong picture (one
// frame off on a moving picture, a broken decode) by far more.
inline constexpr double SMART_MIN_PSNR_DB = 25.0;

// Writes into `reference` the source's pictures that a piece's proof compares, decoded from the
// source; why that failed, or none. It needs only the job, so it runs while the piece is made.
std::optional<QString> make_smart_reference(const SmartCutJob& job, const QString& reference,
                                            const std::atomic_bool* abort);

// Why the piece at `piece` fails, or none, its pictures compared with those `reference` holds.
std::optional<QString> prove_smart_piece(const SmartCutJob& job, const QString& piece,
                                         const QString& reference, bool needs_audio,
                                         const std::atomic_bool* abort);

// The per-picture PSNR values of FFmpeg's psnr filter ("n:1 mse_avg:… psnr_avg:inf …"), in order;
// infinity for identical pictures.
QList<double> parse_psnr_stats(const QString& text);
