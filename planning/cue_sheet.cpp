// CUE sheets: FILE, TRACK, TITLE, PERFORMER, REM DATE / REM GENRE and INDEX lines. INDEX 01 starts
// a track; INDEX 00 marks the pregap, which stays with the track before, so it is passed over.
#include "planning/cut_list_reading.h"

#include <QRegularExpression>

namespace {

// A CUE time "mm:ss:ff", counted in CD frames of 1/75 s. Minutes may exceed 99.
std::optional<double> parse_cue_time(QStringView text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,6}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 minutes = m.capturedView(1).toLongLong();
    const qint64 seconds = m.capturedView(2).toLongLong();
    const qint64 frames = m.capturedView(3).toLongLong();
    if (seconds >= 60 || frames >= 75)
        return std::nullopt;
    // One division of an exact frame count: the double nearest to the written time.
    return static_cast<double>((minutes * 60 + seconds) * 75 + frames) / 75.0;
}

// Where the first blank of a line is (the words of a CUE line are parted by spaces or tabs).
qsizetype first_blank(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i).isSpace())
            return i;
    }
    return -1;
}

QStringList words_of(QStringView rest)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return rest.toString().split(blanks, Qt::SkipEmptyParts);
}

// The value after a keyword, its quotes taken off: TITLE "七里香" and TITLE 七里香 are the same.
QString value_text(QStringView rest)
{
    rest = rest.trimmed();
    if (rest.size() >= 2 && rest.startsWith(u'"')) {
        const qsizetype close = rest.indexOf(u'"', 1);
        if (close > 0)
            return rest.sliced(1, close - 1).toString();
    }
    return rest.toString();
}

// FILE "name" TYPE, or FILE name with spaces TYPE: the name is all but the last word.
QString file_name_text(QStringView rest)
{
    rest = rest.trimmed();
    if (rest.startsWith(u'"'))
        return value_text(rest);
    qsizetype last_space = rest.size();
    while (last_space > 0 && !rest.at(last_space - 1).isSpace())
        --last_space;
    return (last_space > 0 ? rest.first(last_space) : rest).trimmed().toString();
}

struct Track {
    QString number;  // as written, for the errors
    int line = 0;
    CutPoint point;
    bool started = false;  // INDEX 01 seen
    qsizetype file = -1;   // the FILE in force at INDEX 01
};

class CueReader {
public:
    void read_line(QStringView line, int number);
    CueSheet finish();

private:
    void start_track(QStringView rest, int number);
    void read_index(QStringView rest, int number);
    void read_rem(QStringView rest);
    void finish_track();
    void error(int line, const QString& what) { sheet_.errors.append(list_line_error(line, what)); }

    CueSheet sheet_;
    std::optional<Track> track_;
    bool seen_track_ = false;
};

void CueReader::read_line(QStringView line, int number)
{
    line = line.trimmed();
    const qsizetype space = first_blank(line);
    const QString keyword = (space < 0 ? line : line.first(space)).toString().toUpper();
    const QStringView rest = space < 0 ? QStringView() : line.sliced(space + 1);
    if (keyword == u"FILE") {
        sheet_.files.append(CueFileTracks{file_name_text(rest), {}, number});
    } else if (keyword == u"TRACK") {
        start_track(rest, number);
    } else if (keyword == u"INDEX") {
        read_index(rest, number);
    } else if (keyword == u"TITLE") {
        (track_ ? track_->point.label : sheet_.tags.album) = value_text(rest);
    } else if (keyword == u"PERFORMER") {
        (track_ ? track_->point.performer : sheet_.tags.performer) = value_text(rest);
    } else if (keyword == u"REM" && !seen_track_) {
        read_rem(rest);
    }
    // Other commands (SONGWRITER, ISRC, FLAGS, PREGAP, CATALOG, …) say nothing about the cuts.
}

void CueReader::start_track(QStringView rest, int number)
{
    finish_track();
    seen_track_ = true;
    const QStringList words = words_of(rest);
    const QString written = words.isEmpty() ? QString() : words.first();
    bool is_number = false;
    const int track_number = written.toInt(&is_number);
    if (!is_number || track_number < 0) {
        error(number, QStringLiteral("认不出这一行：TRACK ") + rest.trimmed().toString());
        return;
    }
    track_ = Track{written, number, {}, false, -1};
    track_->point.track = track_number;
}

void CueReader::read_index(QStringView rest, int number)
{
    const QStringList words = words_of(rest);
    bool is_number = false;
    const int index = words.isEmpty() ? -1 : words.first().toInt(&is_number);
    if (!is_number || words.size() < 2) {
        error(number, QStringLiteral("认不出这一行：INDEX ") + rest.trimmed().toString());
        return;
    }
    const std::optional<double> time = parse_cue_time(words.at(1));
    if (!time) {
        sheet_.errors.append(unreadable_time_error(number, words.at(1)));
        return;
    }
    if (index != 1 || !track_)
        return;
    if (track_->started) {
        error(number, QStringLiteral("TRACK %1 有两个 INDEX 01").arg(track_->number));
        return;
    }
    // Tracks before any FILE line belong to a file without a name.
    if (sheet_.files.isEmpty())
        sheet_.files.append(CueFileTracks{QString(), {}, 0});
    track_->started = true;
    track_->file = sheet_.files.size() - 1;
    track_->point.start = *time;
    track_->point.line = number;
}

void CueReader::read_rem(QStringView rest)
{
    rest = rest.trimmed();
    const qsizetype space = first_blank(rest);
    if (space < 0)
        return;
    const QString field = rest.first(space).toString().toUpper();
    if (field == u"DATE")
        sheet_.tags.date = value_text(rest.sliced(space + 1));
    else if (field == u"GENRE")
        sheet_.tags.genre = value_text(rest.sliced(space + 1));
}

void CueReader::finish_track()
{
    if (!track_)
        return;
    if (track_->started)
        sheet_.files[track_->file].tracks.append(track_->point);
    else
        error(track_->line, QStringLiteral("TRACK %1 没有 INDEX 01").arg(track_->number));
    track_.reset();
}

CueSheet CueReader::finish()
{
    finish_track();
    for (const CueFileTracks& file : std::as_const(sheet_.files))
        check_rising_starts(file.tracks, &sheet_.errors);
    if (!sheet_.errors.isEmpty())
        sheet_.files.clear();
    return sheet_;
}

// The file name of a path written either way.
QStringView name_of(QStringView path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.sliced(slash + 1);
}

QStringView without_extension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.first(dot) : name;
}

}  // namespace

CueSheet read_cue_sheet(const QString& text)
{
    CueReader reader;
    const QStringList lines = list_lines(text);
    for (qsizetype i = 0; i < lines.size(); ++i)
        reader.read_line(lines.at(i), static_cast<int>(i + 1));
    return reader.finish();
}

std::optional<CutList> cue_tracks_for(const CueSheet& sheet, const QString& media_file_name)
{
    if (!sheet.errors.isEmpty() || sheet.files.isEmpty())
        return std::nullopt;
    if (sheet.files.size() == 1)
        return CutList{sheet.files.first().tracks, sheet.tags};
    const QStringView media = name_of(media_file_name);
    for (const CueFileTracks& file : sheet.files) {
        if (name_of(file.file_name) == media)
            return CutList{file.tracks, sheet.tags};
    }
    for (const CueFileTracks& file : sheet.files) {
        if (without_extension(name_of(file.file_name)).compare(without_extension(media), Qt::CaseInsensitive) == 0)
            return CutList{file.tracks, sheet.tags};
    }
    return std::nullopt;
}
