#include "planning/list_text.h"

#include "planning/legacy_codecs.h"
#include "planning/list_text_plausibility.h"

#include <QStringDecoder>
#include <optional>

namespace {

// Decodes with Qt's Unicode codecs; any malformed sequence becomes U+FFFD and sets `replaced`.
DecodedList decode_unicode(QByteArrayView bytes, QStringConverter::Encoding encoding, const char* name)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    DecodedList out;
    out.text = decoder.decode(bytes);
    out.encoding = QLatin1String(name);
    out.replaced = decoder.hasError();
    return out;
}

// The bytes as UTF-8 when every sequence in them is valid (no overlong forms, no surrogates,
// nothing cut short at the end).
std::optional<QString> strict_utf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace

DecodedList decode_list_bytes(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decode_unicode(QByteArrayView(bytes).sliced(3), QStringConverter::Utf8, "UTF-8 (BOM)");
    if (bytes.startsWith("\xFF\xFE"))
        return decode_unicode(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16LE, "UTF-16LE");
    if (bytes.startsWith("\xFE\xFF"))
        return decode_unicode(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16BE, "UTF-16BE");
    if (std::optional<QString> text = strict_utf8(bytes))
        return DecodedList{*text, QStringLiteral("UTF-8"), false};

    // Text that is not UTF-8 has at least one byte at 0x80 or above, so the readings below differ
    // and the score tells them apart. The first of the best wins a tie.
    std::optional<DecodedList> best;
    int best_score = 0;
    for (const LegacyCodec codec : {LegacyCodec::gb18030, LegacyCodec::big5, LegacyCodec::shift_jis}) {
        std::optional<QString> text = decode_legacy_strict(bytes, codec);
        if (!text)
            continue;
        const int score = text_plausibility(*text);
        if (!best || score > best_score) {
            best = DecodedList{*text, legacy_codec_name(codec), false};
            best_score = score;
        }
    }
    if (best)
        return *best;
    return decode_unicode(bytes, QStringConverter::Utf8, "UTF-8");
}
