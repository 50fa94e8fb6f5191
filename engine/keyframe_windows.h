#pragma once
// Keyframes listed only near the planned cuts. Snapping a cut needs the keyframes around it, not
// the whole file's: in a container with a seek index, each window is reached by input seeking and
// read to its end, in a few FFmpeg runs side by side, so a big file is not read once before it is
// cut.
// The times are those of the whole listing (same time line, same precision); where the windows
// do not settle a cut, or the container cannot be sought by an index, the whole file is listed.

#include "engine/keyframe_listing.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct MediaInfo;

// A stretch of the file to list: FFmpeg seeks to the keyframe before `from` and reads to `to`.
struct KeyframeWindow {
    double from = 0;
    double to = 0;
};

// How much of the file a window reads on either side of its cut. The part after the cut reaches
// the next keyframe of any common recording (keyframes at most ten seconds apart, half of which
// settles the nearest one); the seek lands on the keyframe before the part ahead of it.
inline constexpr double WINDOW_BEFORE_CUT = 1.0;
inline constexpr double WINDOW_AFTER_CUT = 5.0;
// For the cuts those leave open, one more run reaches further (keyframes up to half a minute apart).
inline constexpr double WIDE_WINDOW_AFTER_CUT = 15.0;
// Windows per FFmpeg run: each is an input of its own, which reads the file's header again.
inline constexpr int WINDOWS_PER_RUN = 32;
// At most this many runs side by side. Each input of a run opens the file again (about 9 ms for
// the index of a 150 s MP4), one after another: nine windows in one run took 106–114 ms, nine
// runs of one side by side 89–95 ms, on a machine whose FFmpeg takes 60 ms to start at all. A
// batch's planning of that file (the windows beside the fresh header read) went from 0.11–0.13 s
// to 0.08–0.09 s, of a 20-minute one from 0.17–0.18 s to 0.10 s.
inline constexpr int MAX_WINDOW_RUNS = 8;

// The windows around the cuts, reaching `after` seconds past each, joined where they meet. None
// when they would read more than half of the file (the whole listing is as quick then).
QList<KeyframeWindow> keyframe_windows(const QList<double>& cuts, double duration,
                                       double after = WINDOW_AFTER_CUT);

// The windows split, in order, into the runs that list them: one a core up to MAX_WINDOW_RUNS,
// more where a run would hold more than WINDOWS_PER_RUN (those run MAX_WINDOW_RUNS at a time).
QList<QList<KeyframeWindow>> keyframe_window_runs(const QList<KeyframeWindow>& windows, int cores);

// Whether a windowed listing gives the whole listing's times for this file quickly: its
// container is sought by an index (MP4/MOV, a finished Matroska/WebM) and keeps presentation times.
bool lists_keyframes_in_windows(const MediaInfo& header);

// One FFmpeg run listing the windows of a file with that header: stream i of its per-packet
// listing is window i.
QStringList keyframe_window_args(const QString& filepath, const MediaInfo& header,
                                 const QList<KeyframeWindow>& windows, const QString& clean_units);

// What that run's listing says: the keyframes of each window, and the stretch each settles
// (from its first listed keyframe, or the file's start, to half a second before its end). May
// throw KeyframeListingError.
KeyframeListing parse_keyframe_windows(const QString& listing, const QList<KeyframeWindow>& windows);

// The keyframes that settle every cut: from this run's cache, from windows around the cuts not
// yet settled (short ones, then wide ones for what those leave open), or else the whole listing (which may throw KeyframeListingError). Empty when
// there is no engine or FFmpeg could not run.
KeyframeListing probe_keyframes_near(const QString& filepath, const QString& ffmpeg_path,
                                     const MediaInfo& header, const QList<double>& cuts,
                                     double duration);

// The short windows' run made ahead: from a header read earlier (the file list's), while the file's
// header is read again. Its keyframes count only once that fresh header is known to give the very
// same run.
struct KeyframesAhead {
    QString filepath;
    QList<KeyframeWindow> windows;
    QStringList args;  // the run made, as the earlier header gave it
    std::optional<KeyframeListing> listing;  // none when nothing was listed or the run failed
};

// Lists the short windows around `cuts` with `header`; lists nothing for a container that is not
// listed in windows, or when the windows would read half the file.
KeyframesAhead list_keyframes_ahead(const QString& filepath, const QString& ffmpeg_path,
                                    const MediaInfo& header, const QList<double>& cuts, double duration);

// Puts what was listed ahead into this run's cache when `fresh` gives the same run; whether it did.
bool keep_keyframes_ahead(const KeyframesAhead& ahead, const MediaInfo& fresh);
