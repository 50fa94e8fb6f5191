/*
 * Works out which stretches of a source have to be listed for a set of pieces, and puts the
 * resulting packet lists back together. window_of sets the margin and the open ends that the
 * planning functions build on. Joining and merging both rely on lists sorted by dts, and drop a
 * packet whose dts doesn't pass the last one taken.
 */
#include "split/smart/smart_source_windows.h"

#include <QThread>

#include <algorithm>

SourceWindow window_of(const WindowedPiece& piece, double source_start, std::optional<double> duration)
{
    // The start is held at the file's start and the end left open once the margin passes the
    // file's end. In a 100-second file starting at 0, a piece from 1 to 10 gives 0 to 12 with
    // file_start set; one from 90 to 98.5 gives 88 with no end.
    SourceWindow w{std::max(source_start, piece.start - SMART_WINDOW_MARGIN), std::nullopt,
                   piece.start - SMART_WINDOW_MARGIN <= source_start};
    if (!piece.to_end && (!duration || piece.end + SMART_WINDOW_MARGIN < source_start + *duration))
        w.to = piece.end + SMART_WINDOW_MARGIN;
    return w;
}

QList<ListedPacket> merge_listed_packets(const QList<ListedPacket>& a, const QList<ListedPacket>& b)
{
    QList<ListedPacket> out;
    out.reserve(a.size() + b.size());
    qsizetype i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // On equal dts `a` goes first, and the copy from `b` is then dropped below.
        const bool take_a = j >= b.size() || (i < a.size() && a.at(i).dts <= b.at(j).dts);
        const ListedPacket& p = take_a ? a.at(i++) : b.at(j++);
        if (out.isEmpty() || p.dts > out.last().dts)
            out.append(p);
    }
    return out;
}

QList<SourceWindow> smart_source_windows(const QList<WindowedPiece>& pieces, double source_start,
                                         std::optional<double> duration)
{
    if (pieces.isEmpty() || !duration || *duration <= 0)
        return {};
    QList<WindowedPiece> sorted = pieces;
    std::sort(sorted.begin(), sorted.end(),
              [](const WindowedPiece& a, const WindowedPiece& b) { return a.start < b.start; });
    const double file_end = source_start + *duration;
    QList<SourceWindow> out;
    for (const WindowedPiece& p : sorted) {
        const SourceWindow w = window_of(p, source_start, duration);
        // Sorted by start, a window can only meet the last one kept. If that one is open-ended, it
        // already holds everything after it.
        if (!out.isEmpty() && (!out.last().to || w.from <= *out.last().to)) {
            if (out.last().to && (!w.to || *w.to > *out.last().to))
                out.last().to = w.to;
            continue;
        }
        out.append(w);
    }
    double covered = 0;
    for (const SourceWindow& w : out)
        covered += w.to.value_or(file_end) - w.from;
    // Pieces at 0–10 and 90–100 of a 100-second file cover 24 seconds and keep their windows; a
    // single piece at 20–70 covers 54 and gives none.
    if (covered * 2 >= *duration)
        return {};
    return out;
}

int smart_listing_runs()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

QList<SourceWindow> smart_source_tiles(const QList<WindowedPiece>& pieces, double source_start,
                                       std::optional<double> duration, int runs)
{
    const qsizetype tiles = std::min<qsizetype>(runs, pieces.size());
    if (tiles < 2 || !duration || *duration <= 0)
        return {};
    QList<WindowedPiece> sorted = pieces;
    std::sort(sorted.begin(), sorted.end(),
              [](const WindowedPiece& a, const WindowedPiece& b) { return a.start < b.start; });
    QList<SourceWindow> out;
    for (qsizetype t = 0; t < tiles; ++t) {
        // Tile t holds pieces [first, last], as many to each tile as can be.
        const qsizetype first = t * sorted.size() / tiles;
        // Seven pieces in three tiles are split 0–1, 2–3 and 4–6. No tile is empty, as there are
        // never more tiles than pieces.
        const qsizetype last = (t + 1) * sorted.size() / tiles - 1;
        SourceWindow w = window_of(sorted.at(first), source_start, duration);
        w.to = window_of(sorted.at(last), source_start, duration).to;
        out.append(w);
    }
    return out;
}

bool windows_hold(const QList<SourceWindow>& windows, const WindowedPiece& piece)
{
    return std::any_of(windows.begin(), windows.end(), [&](const SourceWindow& w) {
        // One window has to hold both ends, even if two together would. The 1e-6 absorbs rounding
        // in the sums, and a piece running to the file's end needs an open window.
        const bool start_held = w.file_start || w.from <= piece.start - SMART_WINDOW_MARGIN + 1e-6;
        const bool end_held = !w.to || (!piece.to_end && *w.to >= piece.end + SMART_WINDOW_MARGIN - 1e-6);
        return start_held && end_held;
    });
}

std::optional<QList<ListedPacket>> join_window_packets(const QList<SourceWindow>& windows,
                                                       const QList<QList<ListedPacket>>& listed,
                                                       const TimeBase& tb)
{
    if (listed.size() != windows.size())
        return std::nullopt;
    QList<ListedPacket> out;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const QList<ListedPacket>& packets = listed.at(i);
        const SourceWindow& w = windows.at(i);
        if (packets.isEmpty())
            return std::nullopt;
        // Half the margin is one second: a window from 8 to 22 must start with a keyframe at 9 or
        // earlier and reach at least 21. A file start or an open end isn't tested.
        const bool starts_early = w.file_start
                                  || (packets.first().key()
                                      && tb.seconds(packets.first().pts) <= w.from + SMART_WINDOW_MARGIN / 2);
        const bool ends_late = !w.to || tb.seconds(packets.last().pts) >= *w.to - SMART_WINDOW_MARGIN / 2;
        if (!starts_early || !ends_late)
            return std::nullopt;
        for (const ListedPacket& p : packets) {
            if (out.isEmpty() || p.dts > out.last().dts)
                out.append(p);
        }
    }
    return out;
}
