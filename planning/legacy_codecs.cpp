#include "planning/legacy_codecs.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QSysInfo>
#include <iconv.h>
#endif

QString legacy_codec_name(LegacyCodec codec)
{
    switch (codec) {
    case LegacyCodec::gb18030:
        return QStringLiteral("GB18030");
    case LegacyCodec::big5:
        return QStringLiteral("Big5");
    case LegacyCodec::shift_jis:
        break;
    }
    return QStringLiteral("Shift_JIS");
}

#ifdef Q_OS_WIN

namespace {

// The Windows code pages of the three encodings. 950 and 932 are Microsoft's Big5 and Shift_JIS,
// the variants Windows users' files are actually written in.
unsigned code_page(LegacyCodec codec)
{
    switch (codec) {
    case LegacyCodec::gb18030:
        return 54936;
    case LegacyCodec::big5:
        return 950;
    case LegacyCodec::shift_jis:
        break;
    }
    return 932;
}

// The text of bytes in a code page; none when a sequence is invalid or the code page unknown.
std::optional<QString> decode_code_page(const QByteArray& bytes, unsigned cp)
{
    const int in_size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.constData(), in_size, nullptr, 0);
    if (units <= 0)
        return std::nullopt;
    QString out(units, Qt::Uninitialized);
    const int written = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.constData(), in_size,
                                            reinterpret_cast<wchar_t*>(out.data()), units);
    if (written != units)
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<QString> decode_legacy_strict(const QByteArray& bytes, LegacyCodec codec)
{
    if (bytes.isEmpty())
        return QString();
    const unsigned cp = code_page(codec);
    std::optional<QString> text = decode_code_page(bytes, cp);
    // Wine, which runs our Windows tests, has no code page 54936 and says so with
    // ERROR_INVALID_PARAMETER; its GBK (936) reads the two-byte sequences of GB18030 the same.
    if (!text && cp == 54936 && GetLastError() == ERROR_INVALID_PARAMETER)
        text = decode_code_page(bytes, 936);
    return text;
}

#else

namespace {

// glibc's names. CP950 and CP932 are the Microsoft variants, as on Windows: the same bytes give
// the same text on both platforms.
const char* iconv_name(LegacyCodec codec)
{
    switch (codec) {
    case LegacyCodec::gb18030:
        return "GB18030";
    case LegacyCodec::big5:
        return "CP950";
    case LegacyCodec::shift_jis:
        break;
    }
    return "CP932";
}

}  // namespace

std::optional<QString> decode_legacy_strict(const QByteArray& bytes, LegacyCodec codec)
{
    // UTF-16 in the machine's order is what QString holds, so no second conversion is needed.
    const char* utf16 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
    const iconv_t cd = iconv_open(utf16, iconv_name(codec));
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // One input byte never gives more than one UTF-16 unit (a four-byte GB18030 sequence gives at
    // most a surrogate pair), so the text fits.
    QString out(bytes.size(), Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t in_left = static_cast<size_t>(bytes.size());
    char* dest = reinterpret_cast<char*>(out.data());
    size_t out_left = static_cast<size_t>(out.size()) * sizeof(char16_t);
    // Invalid (EILSEQ) and cut-short (EINVAL) input both stop the conversion with an error.
    const size_t result = iconv(cd, &in, &in_left, &dest, &out_left);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1) || in_left != 0)
        return std::nullopt;
    out.truncate(out.size() - static_cast<qsizetype>(out_left / sizeof(char16_t)));
    return out;
}

#endif
