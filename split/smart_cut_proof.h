#pragma once
// Whether a smart-cut piece is what its plan promised, checked from outside before it gets its
// name: its packets (the count of pictures, timestamps that always increase, a middle that is the
// source's own packets, sound that starts with the picture), and its joins decoded next to the
// source's pictures (no decoding error, the same number of pictures, the new ones like the
// source's, the copied ones identical).

#include "split/smart_cut_commands.h"

#include <QString>
#include <atomic>
#include <optional>

// A re-encoded picture differs from the source's by coding noise only; a wrong picture (one
// frame off on a moving picture, a broken decode) by far more.
inline constexpr double SMART_MIN_PSNR_DB = 25.0;

// Why the piece at `piece` fails, or none.
std::optional<QString> prove_smart_piece(const SmartCutJob& job, const QString& piece,
                                         bool needs_audio, const std::atomic_bool* abort);

// The per-picture PSNR values of FFmpeg's psnr filter ("n:1 mse_avg:… psnr_avg:inf …"), in order;
// infinity for identical pictures.
QList<double> parse_psnr_stats(const QString& text);
