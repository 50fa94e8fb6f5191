#pragma once
// Strict decoding of the legacy East Asian code pages that list files (CUE sheets, track lists)
// are still written in. Qt's own codecs can't be used for them: the Windows build of Qt has no
// ICU, so the system's converter does the work (MultiByteToWideChar on Windows, iconv elsewhere).

#include <QByteArray>
#include <QString>
#include <optional>

enum class LegacyCodec { gb18030, big5, shift_jis };

// The name shown to the user: "GB18030", "Big5", "Shift_JIS".
QString legacy_codec_name(LegacyCodec codec);

// bytes decoded in codec, or none when any byte sequence is invalid or cut short in it.
std::optional<QString> decode_legacy_strict(const QByteArray& bytes, LegacyCodec codec);
