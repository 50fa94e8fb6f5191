#include "split/copy/flac_length.h"

#include <QFile>

#include <cmath>

namespace {

// "fLaC", then the first metadata block: 1 byte of type (0: STREAMINFO, high bit: last block),
// 3 bytes of length (34), and the 34 bytes of STREAMINFO.
constexpr qint64 STREAMINFO_AT = 8;
constexpr qint64 STREAMINFO_SIZE = 34;
// Within STREAMINFO: 10 bytes of block and frame sizes, then 20 bits of sample rate, 3 of
// channels, 5 of bits per sample and 36 of total samples, then the 16-byte MD5.
constexpr int RATE_AND_COUNT_AT = 10;
constexpr int MD5_AT = 18;
constexpr quint64 MAX_SAMPLES = (quint64(1) << 36) - 1;

}  // namespace

bool is_flac_extension(const QString& ext)
{
    return ext.compare(QLatin1String("flac"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> set_flac_length(const QString& path, double seconds)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return f.errorString();
    const QByteArray head = f.read(STREAMINFO_AT + STREAMINFO_SIZE);
    if (head.size() != STREAMINFO_AT + STREAMINFO_SIZE || !head.startsWith("fLaC")
        || (static_cast<uchar>(head.at(4)) & 0x7f) != 0)
        return QStringLiteral("不是带 STREAMINFO 的 FLAC 文件");
    QByteArray info = head.mid(STREAMINFO_AT);
    auto byte = [&](int i) { return static_cast<quint64>(static_cast<uchar>(info.at(i))); };
    quint64 bits = 0;  // sample rate, channels, bits per sample, total samples: 64 bits
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | byte(RATE_AND_COUNT_AT + i);
    const quint64 rate = bits >> 44;
    if (rate == 0 || !(seconds >= 0))
        return QStringLiteral("FLAC 头里没有采样率");
    const quint64 samples =
        std::min<quint64>(MAX_SAMPLES, static_cast<quint64>(std::llround(seconds * double(rate))));
    bits = (bits & ~MAX_SAMPLES) | samples;
    for (int i = 7; i >= 0; --i) {
        info[RATE_AND_COUNT_AT + i] = static_cast<char>(bits & 0xff);
        bits >>= 8;
    }
    info.replace(MD5_AT, 16, QByteArray(16, '\0'));
    if (!f.seek(STREAMINFO_AT) || f.write(info) != info.size() || !f.flush())
        return f.errorString();
    return std::nullopt;
}
