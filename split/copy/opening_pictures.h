#pragma once
// Whether a stream-copied piece shows every picture it holds at its opening. A piece that starts on
// the I-frame of an open GOP (common in MPEG-2 from DVDs and broadcasts) holds the pictures that
// follow that frame in decoding order and are shown before it. They refer to a picture before the
// cut, so the decoder drops them without a word: the piece decodes quietly and is short of them.
// Only setting the packets the piece holds beside the pictures its decoder gives shows it.

#include <QString>
#include <QStringList>

#include <optional>

// The output that decodes the first `pictures` pictures of input `input`'s stream `map_suffix`
// (":V:0") and lists into `listing` both the packets the piece holds there and the pictures the
// decoder gave, with their times.
QStringList opening_listing_output(qsizetype input, const QString& map_suffix, int pictures,
                                   const QString& listing);

// Where the listing of `file`'s opening goes: beside it, in the work folder.
QString opening_listing_path(const QString& file);

// From such a listing: the complaint when the piece holds pictures shown before the first one its
// decoder gave; none when it shows them all, or when the listing cannot tell (no times stored).
std::optional<QString> missing_opening_pictures(const QString& listing_text);

// Reads the listing at `path`, removes it, and gives missing_opening_pictures() of it.
std::optional<QString> take_opening_listing(const QString& path);
