/*
 * Turns a pasted text, a neighbouring file or the media's own chapters into one ListSource. Text
 * goes through read_for_file, and all three end in checked, which hands out either the points or
 * the error lines, not both. The search in find_cut_list ends at the first source it can read,
 * even a faulty one, so the user sees the errors of that list instead of silently getting another.
 * list_skip_lines takes an empty origin to mean that nothing was found.
 */
#include "batch/list_source.h"

#include "engine/chapters.h"
#include "planning/list_plan.h"
#include "planning/list_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A list file is small; anything larger is no list of cut points.
constexpr qint64 LARGEST_LIST_BYTES = 4 * 1024 * 1024;

ListForm form_of_file(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("cue"))
        return ListForm::cue;
    if (ext == QLatin1String("csv"))
        return ListForm::csv;
    return ListForm::automatic;
}

// A CUE sheet may name several files; the tracks of this one are its list.
ListReading read_for_file(const QString& text, ListForm form, const QString& media_path)
{
    // Text of unknown form is tested for CUE here, because picking the right tracks needs the
    // media file's name, which read_cut_list is not given.
    if (form == ListForm::cue || (form == ListForm::automatic && detect_list_form(text) == ListForm::cue)) {
        const CueSheet sheet = read_cue_sheet(text);
        ListReading r;
        r.errors = sheet.errors;
        // A sheet with errors returns before the track lookup, so it does not also complain about
        // a missing FILE line.
        if (!sheet.errors.isEmpty())
            return r;
        if (const std::optional<CutList> tracks = cue_tracks_for(sheet, QFileInfo(media_path).fileName()))
            r.list = *tracks;
        else
            r.errors << QStringLiteral("CUE 里没有这个文件（") + QFileInfo(media_path).fileName()
                            + QStringLiteral("）的 FILE 行");
        return r;
    }
    return read_cut_list(text, form);
}

ListSource checked(ListReading reading, QString origin, double duration)
{
    ListSource out;
    out.origin = std::move(origin);
    // The points are checked against the duration only when reading gave no errors, so a half-read
    // list adds no follow-on faults.
    if (reading.errors.isEmpty())
        reading.errors = check_cut_points(reading.list, duration);
    out.errors = reading.errors;
    if (out.errors.isEmpty())
        out.list = reading.list;
    return out;
}

// "name.cue", "name.txt", "name.csv", and "name.flac.cue" as some rippers write it.
QStringList beside_lists(const QString& media_path)
{
    const QFileInfo info(media_path);
    const QDir dir = info.dir();
    QStringList out;
    // The order here is the priority. For "a.b.flac" the candidates are a.b.cue, a.b.txt, a.b.csv,
    // then a.b.flac.cue and so on. A media name without a dot gives the same stem twice, hence the
    // test for duplicates.
    for (const QString& stem : {info.completeBaseName(), info.fileName()}) {
        for (const char* ext : {"cue", "txt", "csv"}) {
            const QString candidate = dir.filePath(stem + QLatin1Char('.') + QLatin1String(ext));
            if (QFileInfo(candidate).isFile() && !out.contains(candidate))
                out << candidate;
        }
    }
    return out;
}

}  // namespace

ListSource find_cut_list(const QString& media_path, double duration, const QString& pasted,
                         const QString& pasted_origin, const QString& ffmpeg_path)
{
    if (!pasted.trimmed().isEmpty()) {
        return checked(read_for_file(pasted, ListForm::automatic, media_path),
                       pasted_origin, duration);
    }
    for (const QString& path : beside_lists(media_path)) {
        QFile file(path);
        // A list that is too large or cannot be opened gives way to the next candidate.
        if (file.size() > LARGEST_LIST_BYTES || !file.open(QIODevice::ReadOnly))
            continue;
        const DecodedList decoded = decode_list_bytes(file.readAll());
        return checked(read_for_file(decoded.text, form_of_file(path), media_path),
                       QStringLiteral("同名列表 ") + QFileInfo(path).fileName() + QStringLiteral("（")
                           + decoded.encoding + QStringLiteral("）"),
                       duration);
    }
    const std::optional<QList<Chapter>> chapters = read_chapters(media_path, ffmpeg_path);
    if (chapters && !chapters->isEmpty()) {
        // A file's own chapters may end a little past its measured length, or start in its last
        // moment; those are no faults of a list the user wrote.
        CutList list;
        for (const Chapter& c : *chapters) {
            // With a duration of 100, a kept chapter that ends at 100.02 gets the end 100. The
            // result still passes through checked, so chapters can be refused like a written list.
            if (c.start < duration - LIST_LEAD_IN_IGNORED)
                list.points.append(CutPoint{c.start, std::min(c.end, duration), c.title, 0, {}, 0});
        }
        ListReading reading;
        reading.list = list;
        ListSource out = checked(reading, QStringLiteral("文件自带的章节"), duration);
        out.from_chapters = true;
        return out;
    }
    return ListSource{};
}

QStringList list_skip_lines(const QString& name, const ListSource& source)
{
    if (source.origin.isEmpty()) {
        return {QStringLiteral("跳过 ") + name
                + QStringLiteral("：没有切点列表 —— 可在「切点列表」里粘贴，或在文件旁放同名的 .cue、.txt 或 .csv，或用带章节的文件")};
    }
    // Reached for any source with an origin, without looking at its errors, so call this only when
    // the source has no usable list.
    QStringList out{QStringLiteral("跳过 ") + name + QStringLiteral("：") + source.origin
                    + QStringLiteral("有错，没有切割")};
    for (const QString& e : source.errors)
        out << QStringLiteral("    ") + e;
    return out;
}
