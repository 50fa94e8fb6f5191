#pragma once
// A stream-copied FLAC piece starts with the source's STREAMINFO block, which still gives the
// whole source's sample count and checksum: players would show every piece as long as the
// source. The piece's own length is written there instead, and the checksum is marked unknown.

#include <QString>
#include <optional>

// True for the extension of a FLAC file, in any letter case.
bool is_flac_extension(const QString& ext);

// Writes `seconds` (rounded to whole samples at the block's own sample rate) as the total sample
// count of the FLAC file at `path` and clears its MD5 checksum. Why that failed, or none.
std::optional<QString> set_flac_length(const QString& path, double seconds);
