#pragma once
// Reading a list file's bytes in its own encoding. CUE sheets and track lists come from every
// corner of the internet: UTF-8 with or without a BOM, UTF-16 from Windows tools, and the legacy
// code pages of mainland China, Taiwan and Hong Kong, and Japan. The encoding is guessed and
// shown to the user beside the titles, so that a wrong guess is visible.

#include <QByteArray>
#include <QString>

struct DecodedList {
    QString text;
    // The encoding as shown to the user: "UTF-8", "UTF-8 (BOM)", "UTF-16LE", "UTF-16BE",
    // "GB18030", "Big5" or "Shift_JIS".
    QString encoding;
    // True when some bytes fitted no encoding and were replaced by U+FFFD (the text is then read
    // as UTF-8, or as the UTF-16 its BOM names).
    bool replaced = false;
};

// BOMs first; then UTF-8 when the bytes are strictly valid UTF-8 (plain ASCII included); else the
// legacy code page whose strict reading looks most like real titles (GB18030, Big5, Shift_JIS,
// preferred in that order on a tie).
DecodedList decode_list_bytes(const QByteArray& bytes);
