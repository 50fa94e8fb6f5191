#pragma once
// The clean entry points (see CLEAN_START_CHECK_PICTURES) near the starts of pieces whose plan came
// from elsewhere than this run's keyframe listing: the size plan reads the MP4's sample tables,
// whose keyframe flags do not tell an IDR picture from an open GOP's I-frame. They are listed in
// windows around the starts while the cut runs; a piece closed before the listing is done has its
// eight opening pictures decoded, as it would have without it.

#include "engine/media_streams.h"

#include <QList>
#include <QString>

#include <atomic>
#include <future>

class CleanEntriesAhead {
public:
    // Starts listing around `starts` when the source's picture has clean entry points and its
    // container is listed in windows; otherwise lists nothing.
    CleanEntriesAhead(const QString& source, const QString& ffmpeg_path, const MediaInfo& header,
                      const QList<double>& starts, double duration);
    // Stops the listing where it is.
    ~CleanEntriesAhead();
    CleanEntriesAhead(const CleanEntriesAhead&) = delete;
    CleanEntriesAhead& operator=(const CleanEntriesAhead&) = delete;

    // The listed clean entry points, ascending; empty while the listing runs or when it failed.
    // Safe to ask from any thread.
    QList<double> known() const;
    // The same once the listing has ended.
    QList<double> wait() const;

private:
    std::atomic_bool stop_{false};
    std::shared_future<QList<double>> listing_;
};
