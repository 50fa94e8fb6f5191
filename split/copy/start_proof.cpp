#include "split/copy/start_proof.h"

#include "engine/ffmpeg_run.h"
#include "engine/keyframes.h"
#include "engine/media_streams.h"
#include "engine/text_format.h"
#include "split/copy/opening_pictures.h"

#include <algorithm>

namespace {

// One decoding thread per file. A decoder with threads of its own holds back a picture a thread
// before it gives the first, and the listed packets' count ends the run: the opening pictures
// would not all come out, and pictures missing from the opening would go unseen. For a few
// pictures, threads cost more than they give anyway, and the look runs beside the cut.
QStringList one_decoding_thread()
{
    return {QStringLiteral("-threads"), QStringLiteral("1")};
}

QStringList decode_args(const QStringList& files, const QList<int>& pictures)
{
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
                     QStringLiteral("error"), QStringLiteral("-y")};
    for (const QString& f : files)
        args << one_decoding_thread() << QStringLiteral("-i") << f;
    for (qsizetype i = 0; i < files.size(); ++i)
        args << opening_listing_output(i, QStringLiteral(":V:0?"), pictures.value(i, START_CHECK_PICTURES),
                                       opening_listing_path(files.at(i)));
    return args;
}

// The first complaint among the files' listed openings (every listing is taken away).
std::optional<QString> first_missing_opening(const QStringList& files)
{
    std::optional<QString> first;
    for (const QString& f : files) {
        std::optional<QString> missing = take_opening_listing(opening_listing_path(f));
        if (!first)
            first = std::move(missing);
    }
    return first;
}

// The first thing the decoder complained of, or that it left out of the opening; none when it
// decoded every picture quietly.
std::optional<QString> complaint_of(const QStringList& files, const QList<int>& pictures,
                                    const QString& ffmpeg_path)
{
    const RunResult r = run_whole(ffmpeg_path, decode_args(files, pictures), Capture::stderr_only,
                                  PROBE_TIMEOUT_MS);
    const std::optional<QString> missing = first_missing_opening(files);
    if (!r.exited())
        return std::nullopt;  // a look that could not be taken proves nothing either way
    for (const QString& line : r.err.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return missing;
}

}  // namespace

int start_check_pictures(double start, const QList<double>& clean_entries)
{
    // Half a millisecond: the segment muxer's list gives a piece's start to the microsecond, and
    // no two pictures lie that close.
    constexpr double SAME_TIME = 0.0005;
    const auto it = std::lower_bound(clean_entries.cbegin(), clean_entries.cend(), start - SAME_TIME);
    const bool clean = it != clean_entries.cend() && *it <= start + SAME_TIME;
    return clean ? CLEAN_START_CHECK_PICTURES : START_CHECK_PICTURES;
}

QList<double> listed_clean_entries(const QString& source, const std::optional<MediaInfo>& info)
{
    if (!info || clean_entry_units(listed_video_codec(*info)).isEmpty())
        return {};
    const std::optional<KeyframeListing> listed = cached_keyframe_listing(source);
    return listed ? listed->times : QList<double>();
}

QHash<int, QString> unclean_starts(const QStringList& files, const QList<int>& pictures,
                                   const QString& ffmpeg_path)
{
    QHash<int, QString> out;
    for (qsizetype from = 0; from < files.size(); from += START_CHECK_FILES_PER_RUN) {
        const QStringList chunk = files.mid(from, START_CHECK_FILES_PER_RUN);
        const QList<int> counts = pictures.mid(from, START_CHECK_FILES_PER_RUN);
        if (!complaint_of(chunk, counts, ffmpeg_path))
            continue;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const QList<int> count{counts.value(i, START_CHECK_PICTURES)};
            if (const std::optional<QString> c = complaint_of({chunk.at(i)}, count, ffmpeg_path))
                out.insert(static_cast<int>(from + i), *c);
        }
    }
    return out;
}

std::optional<DescribedFiles> describe_and_decode_starts(const QStringList& files,
                                                        const QList<int>& pictures,
                                                        const QString& ffmpeg_path)
{
    const bool any = std::any_of(pictures.cbegin(), pictures.cend(), [](int n) { return n > 0; });
    if (files.size() > START_CHECK_FILES_PER_RUN || !any)
        return std::nullopt;
    // "+level" marks every line with its level: the header at "[info]", a complaint at "[error]"
    // or worse, after the name of what complains ("[h264 @ 0x…] [error] mmco: …").
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-nostats"),
                     QStringLiteral("-loglevel"), QStringLiteral("level+info"), QStringLiteral("-y")};
    for (const QString& f : files)
        args << one_decoding_thread() << QStringLiteral("-i") << f;
    QStringList decoded;
    for (qsizetype i = 0; i < files.size() && i < pictures.size(); ++i) {
        if (pictures.at(i) > 0) {
            args << opening_listing_output(i, QStringLiteral(":V:0"), pictures.at(i),
                                           opening_listing_path(files.at(i)));
            decoded << files.at(i);
        }
    }
    const RunResult r = run_whole(ffmpeg_path, args, Capture::stderr_only, PROBE_TIMEOUT_MS);
    const bool missing = first_missing_opening(decoded).has_value();
    if (!r.exited() || r.exit_code != 0)
        return std::nullopt;

    static const QLatin1String info_mark("[info] ");
    QString header;
    DescribedFiles found;
    found.complained = missing;
    for (const QString& line : r.err.split(QLatin1Char('\n'))) {
        if (line.startsWith(info_mark))
            header += line.mid(info_mark.size()) + QLatin1Char('\n');
        else if (line.contains(QLatin1String("[error] ")) || line.contains(QLatin1String("[fatal] "))
                 || line.contains(QLatin1String("[panic] ")))
            found.complained = true;
    }
    found.headers = parse_media_infos(header);
    if (found.headers.size() != files.size())
        return std::nullopt;
    return found;
}

QString unclean_start_line(const QString& complaint)
{
    return QStringLiteral("  开头的画面无法正确解码（") + left_chars(complaint, 80)
           + QStringLiteral("）");
}
