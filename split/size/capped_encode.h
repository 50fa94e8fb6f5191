#pragma once
// A piece re-encoded to a size: aimed a little under the cap, measured on disk, and encoded again
// at a corrected size when it came out over the cap (or, before the last piece, far under it). A
// piece over the cap is never kept: one that stays over after the last try fails.

#include "split/cut_settings.h"
#include "split/encode/encoded_piece.h"
#include "split/progress_store.h"
#include "split/work_folder.h"

#include <QString>
#include <atomic>

// The share of the cap the first encode aims at: one-pass bitrate control lands within a few
// percent on most content, and the container adds a little.
inline constexpr double CAPPED_FIRST_AIM = 0.94;
// The least share of the cap a piece before the last should reach.
inline constexpr double CAPPED_LEAST_SHARE = 0.85;

// Cuts piece n of the task's plan (shape target_size) within s.target_mb MB. Streams FFmpeg leaves
// out are named once per task (*reencode_drops_told), as for every re-encoded piece.
PieceEnd cut_capped_piece(const QString& id, const CutSettings& s, const Segment& seg, int n,
                          int total, const WorkFolder& work, ProgressStore& store,
                          const std::atomic_bool* abort, bool& reencode_drops_told);
