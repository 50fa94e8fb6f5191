#pragma once
// Which stretches of a source smart cut lists. Every piece is planned from the source's packets
// around it and proven against the source's packets inside it, so a task whose smart-cut pieces
// hold only a small part of the file (the head and tail of 去片头/去片尾) lists those stretches
// alone, each reached by seeking, instead of reading the whole file once more.

#include "engine/packet_listing.h"

#include <QList>
#include <optional>

// Listed around each piece on either side: more than any picture is decoded ahead of its time, and
// enough for the pictures next to the piece's ends.
inline constexpr double SMART_WINDOW_MARGIN = 2.0;

// A stretch of the source's timeline whose packets are listed: from `from` up to `to`, or to the
// file's end.
struct SourceWindow {
    double from = 0;
    std::optional<double> to;
    bool file_start = false;  // `from` is the file's start: nothing lies before it
};

// A piece on the source's timeline; `to_end`: it runs to the file's end.
struct WindowedPiece {
    double start = 0;
    double end = 0;
    bool to_end = false;
};

// The stretches holding `pieces` with the margin, joined where they meet, in order; empty when
// they would cover half of the file or more (or its length is unknown): then the whole file is
// listed in one read.
QList<SourceWindow> smart_source_windows(const QList<WindowedPiece>& pieces, double source_start,
                                         std::optional<double> duration);

// How many FFmpeg runs list a source's stretches side by side: one a core, up to eight.
int smart_listing_runs();

// When the pieces hold half of the file or more: the file in up to `runs` stretches, each holding
// a run of consecutive pieces with the margin, so that as many FFmpeg runs list it side by side
// where one run would read it from end to end. Neighbouring stretches overlap by the margins. Empty
// for fewer than two stretches, or when the file's length is unknown.
QList<SourceWindow> smart_source_tiles(const QList<WindowedPiece>& pieces, double source_start,
                                       std::optional<double> duration, int runs);

// Whether every piece lies inside the windows with the margin to spare.
bool windows_hold(const QList<SourceWindow>& windows, const WindowedPiece& piece);

// The window that holds one piece with the margin.
SourceWindow window_of(const WindowedPiece& piece, double source_start, std::optional<double> duration);

// Two listings of stretches of one file joined in decoding order, each packet once.
QList<ListedPacket> merge_listed_packets(const QList<ListedPacket>& a, const QList<ListedPacket>& b);

// The packets of the windows' listings (one list per window, in order) as one list in decoding
// order: where a window's seek went back before the end of the one before it, the packets both
// hold are taken once. None when a window's listing may miss pictures near its ends: it does not
// start with a keyframe within half the margin after its `from`, or it stops more than half the
// margin before its `to`.
std::optional<QList<ListedPacket>> join_window_packets(const QList<SourceWindow>& windows,
                                                       const QList<QList<ListedPacket>>& listed,
                                                       const TimeBase& tb);
