#include "split/copy/opening_pictures.h"

#include "engine/packet_listing.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace {

// How many packets more than pictures are listed. The listed packets' count, not the pictures',
// ends the run, and every packet read is decoded too: a few more, for the pictures a decoder
// holds back to reorder them, give the pictures asked for at little cost. The pictures shown
// before the first lie just after it in decoding order, well inside the listing.
constexpr int PACKETS_PAST_PICTURES = 4;

// Half a microsecond: no two pictures lie closer.
constexpr double SAME_TIME = 0.5e-6;

const QString NO_TIME = QString::number(std::numeric_limits<qint64>::min());

// The showing time of a listed packet as stored, or none. MPEG-PS stores it on some packets
// only; AVI on none of the pictures a decoder can start from, whose decoder then makes the
// pictures' times up from the packets' order.
std::optional<qint64> stored_pts(QStringView line)
{
    const QList<QStringView> fields = line.split(QLatin1Char(','));
    if (fields.size() < 3 || fields.at(2).trimmed() == NO_TIME)
        return std::nullopt;
    bool ok = false;
    const qint64 pts = fields.at(2).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(pts) : std::nullopt;
}

// The stored showing times of output stream 0's packets, in their order; none when the first
// packet, the one decoding starts from, has none: then the decoded times tell nothing.
std::optional<QList<qint64>> held_times(const QString& listing_text)
{
    QList<qint64> times;
    bool first = true;
    for (const QStringView line : QStringView(listing_text).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("0,")))
            continue;
        const std::optional<qint64> pts = stored_pts(line);
        if (first && !pts)
            return std::nullopt;
        first = false;
        if (pts)
            times.append(*pts);
    }
    return times;
}

}  // namespace

QStringList opening_listing_output(qsizetype input, const QString& map_suffix, int pictures,
                                   const QString& listing)
{
    const QString map = QString::number(input) + map_suffix;
    // Output stream 0 copies the packets, 1 gives the decoded pictures at their own times.
    return {QStringLiteral("-map"), map, QStringLiteral("-map"), map, QStringLiteral("-c:v:0"),
            QStringLiteral("copy"), QStringLiteral("-c:v:1"), QStringLiteral("wrapped_avframe"),
            QStringLiteral("-fps_mode:v:1"), QStringLiteral("passthrough"), QStringLiteral("-enc_time_base:v:1"),
            QStringLiteral("-1"), QStringLiteral("-frames:v:0"), QString::number(pictures + PACKETS_PAST_PICTURES),
            QStringLiteral("-frames:v:1"), QString::number(pictures), QStringLiteral("-f"),
            QStringLiteral("framecrc"), listing};
}

QString opening_listing_path(const QString& file)
{
    return file + QStringLiteral(".opening.crc");
}

std::optional<QString> missing_opening_pictures(const QString& listing_text)
{
    const std::optional<QList<qint64>> held = held_times(listing_text);
    const std::optional<PacketListing> listing = parse_packet_listing(listing_text);
    if (!held || held->isEmpty() || !listing)
        return std::nullopt;
    const QList<ListedPacket> shown = listing->of_stream(1);
    if (shown.isEmpty())
        return std::nullopt;
    // A decoder gives its pictures in the order they are shown: the first is the earliest it could.
    const double first_shown = listing->time_bases.value(1).seconds(shown.first().pts);
    const TimeBase held_tb = listing->time_bases.value(0);
    const auto lost = std::count_if(held->cbegin(), held->cend(),
                                    [&](qint64 pts) { return held_tb.seconds(pts) < first_shown - SAME_TIME; });
    if (lost == 0)
        return std::nullopt;
    return QStringLiteral("开头少了 %1 帧画面，它们依赖切点之前的画面").arg(lost);
}

std::optional<QString> take_opening_listing(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    f.remove();
    return missing_opening_pictures(text);
}
