/*
 * Lists keyframe times on a thread of its own; callers can poll for the result or block on it, and
 * destruction stops the thread and waits for it.
 */
#include "split/copy/clean_entries_ahead.h"

#include "engine/ffmpeg_run.h"
#include "engine/keyframe_windows.h"
#include "engine/keyframes.h"

#include <chrono>

CleanEntriesAhead::CleanEntriesAhead(const QString& source, const QString& ffmpeg_path,
                                     const MediaInfo& header, const QList<double>& starts,
                                     double duration)
{
    // Returning here leaves listing_ invalid, which known() and wait() answer with an empty list.
    if (starts.isEmpty() || clean_entry_units(listed_video_codec(header)).isEmpty())
        return;
    // The arguments are copied because the thread may outlive the caller's.
    listing_ = std::async(std::launch::async, [this, source, ffmpeg_path, header, starts, duration] {
                   const AbortScope scope(&stop_);
                   const KeyframesAhead ahead = list_keyframes_ahead(source, ffmpeg_path, header, starts, duration);
                   return ahead.listing ? ahead.listing->times : QList<double>();
               }).share();
}

CleanEntriesAhead::~CleanEntriesAhead()
{
    // Set before the wait, which lasts until the thread no longer uses stop_ through this.
    stop_ = true;
    if (listing_.valid())
        listing_.wait();
}

QList<double> CleanEntriesAhead::known() const
{
    // valid() is asked first, since waiting on an empty future is undefined; zero seconds only
    // polls.
    if (!listing_.valid() || listing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return {};
    return listing_.get();
}

QList<double> CleanEntriesAhead::wait() const
{
    return listing_.valid() ? listing_.get() : QList<double>();
}
