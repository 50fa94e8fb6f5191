#include "split/copy/copy_proof.h"

#include "split/copy/flac_length.h"
#include "split/copy/start_proof.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <system_error>

namespace {

// The look at pieces few enough for one FFmpeg run.
QHash<int, PieceLook> look_at_few(const QList<PieceToLook>& pieces, const QString& ffmpeg_path, bool flac)
{
    QHash<int, PieceLook> found;
    if (pieces.isEmpty())
        return found;
    QStringList files;
    QList<int> decode;
    for (const PieceToLook& p : pieces) {
        // The header is rewritten before the look, which then reads the piece's own length.
        if (flac && QFileInfo(p.file).size() > 0)
            found[p.index].flac_error = set_flac_length(p.file, p.seconds).value_or(QString());
        files << p.file;
        decode << p.start_pictures;
    }
    // Mostly one run reads the headers and decodes the openings; apart when that cannot be.
    const std::optional<DescribedFiles> described = describe_and_decode_starts(files, decode, ffmpeg_path);
    QList<std::optional<MediaInfo>> probes;
    if (described) {
        for (const MediaInfo& header : described->headers)
            probes << header;
    } else {
        probes = probe_media_infos(files, ffmpeg_path);
    }
    QStringList looked;
    QList<int> looked_pictures;
    QList<int> looked_pieces;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const PieceToLook& p = pieces.at(i);
        found[p.index].probe = probes.at(i);
        if (p.start_pictures > 0 && probes.at(i) && has_moving_picture(*probes.at(i))) {
            looked << p.file;
            looked_pictures << p.start_pictures;
            looked_pieces << p.index;
        }
    }
    // A quiet combined run has proven every opening it decoded.
    if (described && !described->complained)
        looked.clear();
    const QHash<int, QString> unclean = unclean_starts(looked, looked_pictures, ffmpeg_path);
    for (auto it = unclean.cbegin(); it != unclean.cend(); ++it)
        found[looked_pieces.at(it.key())].start_error = it.value();
    return found;
}

}  // namespace

QHash<int, PieceLook> look_at_pieces(const QList<PieceToLook>& pieces, const QString& ffmpeg_path,
                                     bool flac)
{
    QHash<int, PieceLook> found;
    for (qsizetype from = 0; from < pieces.size(); from += START_CHECK_FILES_PER_RUN)
        found.insert(look_at_few(pieces.mid(from, START_CHECK_FILES_PER_RUN), ffmpeg_path, flac));
    return found;
}

QHash<int, PieceLook> look_side_by_side(const QList<PieceToLook>& pieces, const QString& ffmpeg_path,
                                        bool flac)
{
    const qsizetype groups = std::min<qsizetype>(std::max(1, QThread::idealThreadCount()), pieces.size());
    if (groups <= 1)
        return look_at_pieces(pieces, ffmpeg_path, flac);
    // Every other piece to each group, so that the groups take about as long.
    QList<QList<PieceToLook>> parts(groups);
    for (qsizetype i = 0; i < pieces.size(); ++i)
        parts[i % groups].append(pieces.at(i));
    QList<QHash<int, PieceLook>> found(groups);
    std::vector<std::thread> threads;
    for (qsizetype g = 1; g < groups; ++g) {
        // Each thread writes its own slot, taken here: the list is not touched while they run.
        QHash<int, PieceLook>* slot = &found[g];
        const QList<PieceToLook>* part = &parts.at(g);
        try {
            threads.emplace_back([=, &ffmpeg_path] { *slot = look_at_pieces(*part, ffmpeg_path, flac); });
        } catch (const std::system_error&) {
            *slot = look_at_pieces(*part, ffmpeg_path, flac);  // no thread to be had
        }
    }
    found[0] = look_at_pieces(parts.at(0), ffmpeg_path, flac);
    for (std::thread& t : threads)
        t.join();
    QHash<int, PieceLook> all;
    for (const QHash<int, PieceLook>& part : found)
        all.insert(part);
    return all;
}

int background_looks()
{
    return std::max(1, QThread::idealThreadCount() - 1);
}

int look_batch_size(qsizetype queued, int looks)
{
    const qsizetype share = (queued + std::max(1, looks) - 1) / std::max(1, looks);
    return static_cast<int>(std::clamp<qsizetype>(share, 1, LOOK_BATCH));
}

PieceLooker::~PieceLooker()
{
    drop();
}

void PieceLooker::add(const PieceToLook& piece)
{
    bool start_one = false;
    {
        const std::lock_guard lock(mutex_);
        queue_.append(piece);
        // Another look only when every one begun is busy and the cores allow it.
        start_one = waiting_ == 0 && started_ < looks_;
        if (start_one) {
            ++started_;
            ++waiting_;
        }
    }
    if (start_one) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            const std::lock_guard lock(mutex_);
            --started_;  // no thread to be had: the piece waits for a running look or finish()
            --waiting_;
        }
    }
    wake_.notify_one();
}

QHash<int, PieceLook> PieceLooker::finish(const QList<PieceToLook>& rest)
{
    // What the background looks have not begun is looked at here, beside the batches they are on.
    QList<PieceToLook> here;
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
        here = queue_ + rest;
        queue_.clear();
    }
    wake_.notify_all();
    QHash<int, PieceLook> found = look_side_by_side(here, ffmpeg_path_, flac_);
    stop_threads();
    for (auto it = found_.cbegin(); it != found_.cend(); ++it)
        found.insert(it.key(), it.value());
    return found;
}

void PieceLooker::drop()
{
    {
        const std::lock_guard lock(mutex_);
        queue_.clear();
        done_ = true;
    }
    wake_.notify_all();
    stop_threads();
}

void PieceLooker::stop_threads()
{
    for (std::thread& t : threads_) {
        if (t.joinable())
            t.join();
    }
    threads_.clear();
}

// Takes the pieces that have closed since it last looked, its share of them at a time (see
// look_batch_size); what no look has begun when the cut ends is shared out by finish().
void PieceLooker::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return done_ || !queue_.isEmpty(); });
        if (queue_.isEmpty())
            return;
        const QList<PieceToLook> batch = queue_.mid(0, look_batch_size(queue_.size(), started_));
        queue_.remove(0, batch.size());
        --waiting_;
        lock.unlock();
        const QHash<int, PieceLook> found = look_at_pieces(batch, ffmpeg_path_, flac_);
        lock.lock();
        ++waiting_;
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            found_.insert(it.key(), it.value());
    }
}
