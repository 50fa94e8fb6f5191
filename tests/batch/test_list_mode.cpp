// The named-points mode on real files: a whole album in FLAC or WAV cut at its CUE sheet's tracks
// to the sample, named and tagged after them; lists that cannot be used are refused line by line.
#include "batch/batch_file_plan.h"
#include "split/split_runner.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// INDEX times are minutes:seconds:frames with 75 frames to the second, so track 2 starts at 2 +
// 12/75 = 2.16 s and track 3 at 4 + 3/75 = 4.04 s. Track 2 also has an INDEX 00 at 2.00 s, which
// must not become the cut. Only track 3 names its own performer, so the other two have to take the
// sheet's.
const QString CUE_TEXT = QStringLiteral(
    "REM GENRE 流行\nREM DATE 2004\nPERFORMER \"周杰伦\"\nTITLE \"七里香\"\nFILE \"album.flac\" WAVE\n"
    "  TRACK 01 AUDIO\n    TITLE \"我的地盘\"\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    TITLE \"七里香\"\n    INDEX 00 00:02:00\n    INDEX 01 00:02:12\n"
    "  TRACK 03 AUDIO\n    TITLE \"借口\"\n    PERFORMER \"周杰伦 & 某人\"\n    INDEX 01 00:04:03\n");

// CUE_TEXT in GBK, as Chinese rippers write it.
const QByteArray CUE_GBK = QByteArray::fromHex(
    "52454d2047454e524520c1f7d0d00a52454d204441544520323030340a50"
    "4552464f524d45522022d6dcbddcc2d7220a5449544c452022c6dfc0efcf"
    "e3220a46494c452022616c62756d2e666c61632220574156450a20205452"
    "41434b20303120415544494f0a202020205449544c452022ced2b5c4b5d8"
    "c5cc220a20202020494e4445582030312030303a30303a30300a20205452"
    "41434b20303220415544494f0a202020205449544c452022c6dfc0efcfe3"
    "220a20202020494e4445582030302030303a30323a30300a20202020494e"
    "4445582030312030303a30323a31320a2020545241434b20303320415544"
    "494f0a202020205449544c452022bde8bfda220a20202020504552464f52"
    "4d45522022d6dcbddcc2d7202620c4b3c8cb220a20202020494e44455820"
    "30312030303a30343a30330a");

// Works on UTF-16 code units, low byte first, so 七 (U+4E03) becomes 03 4E; a surrogate pair simply
// comes out as two units.
QByteArray utf16le_with_bom(const QString& text)
{
    // The explicit length 2 makes these two bytes the whole initial content; the byte order mark
    // tells a reader that little-endian UTF-16 follows.
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// The decoded sound as 16-bit stereo samples.
QByteArray pcm_of(const QString& path)
{
    QProcess p;
    // Forcing s16le and two channels gives four bytes per sample frame whatever the source's codec
    // or depth, so pieces and album compare byte for byte. Mapping 0:a:0 keeps a cover picture out
    // of the output.
    p.start("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-ac", "2", "-"});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// The checksum of every packet of the first sound stream, in order.
QStringList packet_hashes(const QString& path)
{
    QProcess p;
    // With -c copy the packets are hashed as stored, not decoded, so equal checksums mean that the
    // same compressed frames were carried over.
    p.start("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a:0", "-c", "copy", "-f", "framecrc", "-"});
    p.waitForFinished(60000);
    QStringList out;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        // A framecrc row reads stream, dts, pts, duration, size, checksum, padded with spaces;
        // header rows start with '#'. Field 5 is therefore the checksum, and timestamps are left
        // out of the comparison because a cut piece has its own timeline.
        const QStringList f = line.split(',');
        if (!line.startsWith('#') && f.size() >= 6)
            out << f[5].trimmed();
    }
    return out;
}

FileEntry entry_of(const QString& path)
{
    FileEntry e;
    e.path = path;
    e.size = QFileInfo(path).size();
    e.is_audio = is_audio_file(path);
    return e;
}

// What planning one batch produced: the tasks to cut and, in callback order, the report on each
// file. A refused file has a report but no task, so the two lists need not line up by index.
struct Planned {
    QList<SplitTask> tasks;
    QList<PlannedFile> files;
};

// Plans as a dry run, yet the tasks that come back are complete enough for cut() to run them for
// real.
Planned plan(const QStringList& paths, const BatchSettings& b)
{
    BatchPlanning w;
    for (const QString& p : paths)
        w.files << entry_of(p);
    w.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    w.dry_run = true;
    Planned out;
    // The callback fills out.files while plan_batch is still running, so both members are ready
    // once it returns.
    out.tasks = plan_batch(w, b, [&](const PlannedFile& f) { out.files << f; });
    return out;
}

// Cuts a planned task with the real FFmpeg and gives its record.
ProgressRecord cut(const SplitTask& task)
{
    ProgressStore store;
    run_split_task(task, QStandardPaths::findExecutable("ffmpeg"), store);
    // The record is copied into the return value before the local store is destroyed, so callers
    // may keep it.
    return *store.record(task.task_id);
}

// A pasted list in the named-points mode.
BatchSettings pasted(const QString& list, bool fast, bool smart)
{
    BatchSettings b;
    b.mode = SplitMode::list;
    b.cut_list = list;
    b.fast = fast;
    b.smart_cut = smart;
    return b;
}

}  // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds, and
// calls slots without such a partner once. Renaming a test means renaming its _data slot as well,
// or its QFETCH calls find no data.
class TestListMode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lossless_album_cut_to_the_sample_data();
    void lossless_album_cut_to_the_sample();
    void lossy_sound_copied_with_its_tags();
    void video_pieces_carry_their_title_and_chapters_data();
    void video_pieces_carry_their_title_and_chapters();
    void last_range_ends_where_the_list_says_data();
    void last_range_ends_where_the_list_says();
    void unusable_lists_are_refused_line_by_line_data();
    void unusable_lists_are_refused_line_by_line();
};

// Each row pairs one lossless container with one sheet encoding. The GBK bytes carry no byte order
// mark and are expected to be reported as GB18030, a superset of GBK; the UTF-16 sheet does begin
// with a mark.
void TestListMode::lossless_album_cut_to_the_sample_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QByteArray>("cue");
    QTest::addColumn<QString>("encoding");
    QTest::addRow("FLAC, GBK sheet") << "flac" << "flac" << CUE_GBK << "GB18030";
    QTest::addRow("24-bit WAV, UTF-16 sheet") << "wav" << "pcm_s24le" << utf16le_with_bom(CUE_TEXT) << "UTF-16LE";
}

void TestListMode::lossless_album_cut_to_the_sample()
{
    QFETCH(QString, ext);
    QFETCH(QString, codec);
    QFETCH(QByteArray, cue);
    QFETCH(QString, encoding);
    QTemporaryDir dir;
    const QString album = dir.filePath("album." + ext);
    // Three tones changing at the tracks' starts, 6 s at 44.1 kHz.
    // The FLAC album carries a cover picture, as ripped albums do.
    const bool cover = ext == "flac";
    // gte() yields 0 or 1, so the left channel steps from 440 to 660 to 880 Hz at the two track
    // starts, while the right one holds 330 Hz. The commas inside the expression are escaped,
    // since a bare comma would end the filter.
    QStringList make{"-f", "lavfi", "-i",
                     "aevalsrc=0.5*sin(2*PI*(440+220*gte(t\\,2.16)+220*gte(t\\,4.04))*t)|0.4*sin(2*PI*330*t):s=44100:d=6"};
    if (cover)
        make << "-f" << "lavfi" << "-i" << "color=c=red:s=64x64:d=1" << "-map" << "0" << "-map" << "1"
             << "-c:v" << "mjpeg" << "-frames:v" << "1" << "-disposition:v" << "attached_pic";
    QCOMPARE(test_support::run_ffmpeg(make + QStringList{"-c:a", codec, album}), QString());
    QFile sheet(dir.filePath("album.cue"));
    QVERIFY(sheet.open(QIODevice::WriteOnly));
    sheet.write(cue);
    // The sheet has to be closed before planning, as written bytes may still sit in QFile's buffer
    // until then.
    sheet.close();

    BatchSettings b;
    b.mode = SplitMode::list;  // fast mode stays ticked: lossless sound is cut exactly anyway
    // No list is pasted, so the cut points can only come from album.cue beside the album. The WAV
    // row uses the same sheet text, whose FILE line names album.flac, so the match must rest on
    // the sheet's own file name.
    const Planned planned = plan({album}, b);
    QCOMPARE(planned.tasks.size(), 1);
    QVERIFY2(planned.files[0].lines.contains("  album." + ext + "：切点来自同名列表 album.cue（" + encoding + "），共 3 段"),
             qPrintable(planned.files[0].lines.join('\n')));

    const ProgressRecord r = cut(planned.tasks[0]);
    QVERIFY2(r.success == 3 && r.fail == 0, qPrintable(r.log.join('\n')));
    QVERIFY(r.log.contains("模式: 按章节/列表（无损音频：按原编码重写，采样级精确） | 格式: " + ext.toUpper() + " | 质量: 中"));

    const QString out = planned.tasks[0].outdir;
    const QStringList names{"album_01 我的地盘." + ext, "album_02 七里香." + ext, "album_03 借口." + ext};
    // The listing covers every plain file in the folder, so a leftover temporary file would fail
    // this as surely as a missing piece.
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), names);
    // Sample for sample: the tracks start at 2.16 s and 4.04 s exactly, and joined they are the
    // album.
    const QList<qint64> samples{95256, 82908, 86436};
    QByteArray joined;
    for (int i = 0; i < 3; ++i) {
        const QString piece = QDir(out).filePath(names[i]);
        const QByteArray pcm = pcm_of(piece);
        // Four bytes make one stereo sample frame: the first piece has 381024 bytes, and 381024 /
        // 4 = 95256 = 2.16 × 44100.
        QCOMPARE(pcm.size() / 4, samples[i]);
        joined += pcm;
        QCOMPARE(test_support::ffprobe_value(piece, "stream=codec_name", "a:0"), codec);
        if (cover)
            QCOMPARE(test_support::ffprobe_value(piece, "stream_disposition=attached_pic", "v:0"), QString("1"));
    }
    // Right lengths alone would also fit pieces taken from the wrong place. Equal hashes of the
    // joined sound show that no sample was lost, repeated or altered at the seams.
    QCOMPARE(QCryptographicHash::hash(joined, QCryptographicHash::Md5),
             QCryptographicHash::hash(pcm_of(album), QCryptographicHash::Md5));
    // The tracks' tags, where the container holds them.
    if (ext == "flac") {
        const QString third = QDir(out).filePath(names[2]);
        QCOMPARE(test_support::ffprobe_value(third, "format_tags=title"), QString("借口"));
        // Track 3's own PERFORMER has to win over the sheet's, while track 1, which has none,
        // falls back to it in the last check below.
        QCOMPARE(test_support::ffprobe_value(third, "format_tags=artist"), QString("周杰伦 & 某人"));
        QCOMPARE(test_support::ffprobe_value(third, "format_tags=album"), QString("七里香"));
        QCOMPARE(test_support::ffprobe_value(third, "format_tags=track"), QString("3"));
        QCOMPARE(test_support::ffprobe_value(QDir(out).filePath(names[0]), "format_tags=artist"), QString("周杰伦"));
    }
}

void TestListMode::lossy_sound_copied_with_its_tags()
{
    // An MP3 in fast mode is stream-copied; each piece is still titled after its line. Its frames
    // last 26.1 ms: the one nearest 2.49 s starts at 2.483 s, before the point.
    QTemporaryDir dir;
    const QString a = dir.filePath("a5.mp3");
    QVERIFY(QFile::copy(test_support::media("a5.mp3"), a));
    BatchSettings b;
    b.mode = SplitMode::list;
    b.cut_list = "00:00 一\n00:02.49 二";
    const Planned planned = plan({a}, b);
    QCOMPARE(planned.tasks.size(), 1);
    QVERIFY(planned.files[0].lines.contains("  a5.mp3：快速模式：切点移到最近的音频帧上（00:00:02.49 → 00:00:02.483）"));
    const ProgressRecord r = cut(planned.tasks[0]);
    QVERIFY2(r.success == 2 && r.fail == 0, qPrintable(r.log.join('\n')));
    const QStringList names{"a5_01 一.mp3", "a5_02 二.mp3"};
    QCOMPARE(QDir(planned.tasks[0].outdir).entryList(QDir::Files, QDir::Name), names);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(r.pieces[i].method, PieceMethod::copy);
        const QString piece = QDir(planned.tasks[0].outdir).filePath(names[i]);
        QCOMPARE(test_support::ffprobe_value(piece, "format_tags=title"), i == 0 ? QString("一") : QString("二"));
        QVERIFY(test_support::decode_errors(piece).isEmpty());
        // The cut moves by up to half a frame and a piece holds whole 26 ms frames, so the length
        // is only checked to within 0.05 s.
        QVERIFY(qAbs(test_support::ffprobe_duration(piece) - 2.5) < 0.05);
    }
    // The second piece holds the source's packets from that frame on: the pieces meet there.
    const QStringList source = packet_hashes(a);
    const QStringList second = packet_hashes(QDir(planned.tasks[0].outdir).filePath(names[1]));
    // Packet 96 starts at 96 × 1152 / 44100 s less the 0.025 s of the file's start (2.483 s); the
    // one after it, where a copy from the point itself would have started, at 2.509 s.
    QVERIFY(!second.isEmpty() && source.size() > 96);
    // Indexes count from 0, so the first piece should hold packets 0 to 95 and the second begin
    // with 96. Together with the sum of the counts below, this rules out a packet dropped or
    // doubled at the seam.
    QCOMPARE(second.first(), source[96]);
    QCOMPARE(packet_hashes(QDir(planned.tasks[0].outdir).filePath(names[0])).size() + second.size(), source.size());
}

// Times are in seconds from the start of the piece, not of the source file.
struct PieceChapter {
    double start, end;
    QString title;
};

// The chapters of a file, as ffprobe lists them.
QList<PieceChapter> chapters_of(const QString& path)
{
    QProcess p;
    // The option p=0 drops the section name, leaving rows of start, end and title.
    p.start("ffprobe", {"-v", "error", "-show_entries", "chapter=start_time,end_time:chapter_tags=title",
                        "-of", "csv=p=0", path});
    p.waitForFinished(60000);
    QList<PieceChapter> out;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        // A title may itself contain commas, so everything from the third field on is joined
        // again. A row with fewer than three fields is dropped, which the caller notices as a
        // wrong chapter count.
        const QStringList f = line.trimmed().split(',');
        if (f.size() >= 3)
            out.append({f[0].toDouble(), f[1].toDouble(), f.mid(2).join(',')});
    }
    return out;
}

void TestListMode::video_pieces_carry_their_title_and_chapters_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("smart");
    QTest::addColumn<int>("method");
    // Both containers go through all three ways of cutting, six rows in all: fast gives a stream
    // copy, smart without fast a smart cut, and neither flag a full re-encode.
    for (const char* fixture : {"chapters.mkv", "chapters.mp4"}) {
        QTest::addRow("%s, copied", fixture) << fixture << true << false << int(PieceMethod::copy);
        QTest::addRow("%s, smart cut", fixture) << fixture << false << true << int(PieceMethod::smart_cut);
        QTest::addRow("%s, re-encoded", fixture) << fixture << false << false << int(PieceMethod::reencode);
    }
}

void TestListMode::video_pieces_carry_their_title_and_chapters()
{
    // The file's own chapters start at 0, 1.234 and 3.456 s; the pasted list cuts at 2 s, on a
    // keyframe, so that every way of cutting puts the cut at the same place.
    QFETCH(QString, fixture);
    QFETCH(bool, fast);
    QFETCH(bool, smart);
    QFETCH(int, method);
    QTemporaryDir dir;
    const QString v = dir.filePath(fixture);
    QVERIFY(QFile::copy(test_support::media(fixture), v));
    const Planned planned = plan({v}, pasted("00:00 甲\n00:02 乙", fast, smart));
    QCOMPARE(planned.tasks.size(), 1);
    const ProgressRecord r = cut(planned.tasks[0]);
    QVERIFY2(r.success == 2 && r.fail == 0, qPrintable(r.log.join('\n')));
    const QString ext = QFileInfo(fixture).suffix();
    const QStringList names{"chapters_01 甲." + ext, "chapters_02 乙." + ext};
    QCOMPARE(QDir(planned.tasks[0].outdir).entryList(QDir::Files, QDir::Name), names);
    const QString second = "第二部分：A=B; C#1 \\ 完";
    // The chapter from 1.234 to 3.456 s spans the cut at 2 s, so both pieces carry it: up to 2 s
    // in the first, and from 0 to 3.456 - 2 = 1.456 s in the second. The last chapter follows from
    // there to the piece's end at 3 s.
    const QList<QList<PieceChapter>> chapters{{{0, 1.234, "开场"}, {1.234, 2, second}},
                                              {{0, 1.456, second}, {1.456, 3, "尾声 / 片尾?"}}};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(int(r.pieces[i].method), method);
        const QString piece = QDir(planned.tasks[0].outdir).filePath(names[i]);
        QCOMPARE(test_support::ffprobe_value(piece, "format_tags=title"), i == 0 ? QString("甲") : QString("乙"));
        // A copy starts and ends where its packets do, a few hundredths off the cut.
        const QList<PieceChapter> got = chapters_of(piece);
        // A mismatch leaves the test here, before the loop could index past the expected chapters.
        QCOMPARE(got.size(), chapters[i].size());
        for (qsizetype c = 0; c < got.size(); ++c) {
            QCOMPARE(got[c].title, chapters[i][c].title);
            QVERIFY2(qAbs(got[c].start - chapters[i][c].start) < 0.03 && qAbs(got[c].end - chapters[i][c].end) < 0.03,
                     qPrintable(QString("%1: %2 - %3").arg(got[c].title).arg(got[c].start).arg(got[c].end)));
        }
        QVERIFY(test_support::decode_errors(piece).isEmpty());
    }
}

void TestListMode::last_range_ends_where_the_list_says_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("smart");
    QTest::addRow("copied") << true << false;
    QTest::addRow("smart cut") << false << true;
    QTest::addRow("re-encoded") << false << false;
}

// A CSV's last range ends 1.5 s before the file does: the piece ends there too, however it is cut.
void TestListMode::last_range_ends_where_the_list_says()
{
    QFETCH(bool, fast);
    QFETCH(bool, smart);
    QTemporaryDir dir;
    const QString v = dir.filePath("ntsc.mp4");
    QVERIFY(QFile::copy(test_support::media("ntsc.mp4"), v));
    // Each row gives start, end and title. The second between 00:02 and 00:03 belongs to neither
    // range, so an end cannot be taken from the next start.
    const Planned planned = plan({v}, pasted("00:00,00:02,甲\n00:03,00:04.5,乙", fast, smart));
    QCOMPARE(planned.tasks.size(), 1);
    const ProgressRecord r = cut(planned.tasks[0]);
    QVERIFY2(r.success == 2 && r.fail == 0, qPrintable(r.log.join('\n')));
    const Segment last = r.pieces.last().segment;
    // The list asks for 4.5 s; the margin lets the planned end shift slightly, while an end at the
    // file's own end of 6 s still fails.
    QVERIFY2(last.end < 4.6, qPrintable(QString::number(last.end)));
    const double length = test_support::ffprobe_duration(r.pieces.last().path);
    // Measured against the planned segment, because a copy may start somewhere other than 3 s.
    // With a range of 3 to 4.5 s the limit is 1.6 s, and a piece running on to the end of the file
    // would last 3 s.
    QVERIFY2(length < last.duration() + 0.1, qPrintable(QString("%1 s for %2 s").arg(length).arg(last.duration())));
    QVERIFY(test_support::decode_errors(r.pieces.last().path).isEmpty());
}

void TestListMode::unusable_lists_are_refused_line_by_line_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("lines");
    QTest::addRow("bad lines") << "00:00 开场\nabc\n00:04 第二部分\n00:03 第三部分"
                               << QStringList{"跳过 v6.mp4：粘贴的列表有错，没有切割",
                                              "    第 2 行：认不出时间：abc",
                                              "    第 4 行：时间 00:00:03 不在上一行的 00:00:04 之后"};
    QTest::addRow("past the end") << "00:00 开场\n00:09 尾声"
                                  << QStringList{"跳过 v6.mp4：粘贴的列表有错，没有切割",
                                                 "    第 2 行：时间 00:00:09 超出了文件长度 00:00:06"};
    // Nothing is pasted, and the test's folder holds only the video, so neither a list beside it
    // nor chapters can step in.
    QTest::addRow("no list anywhere") << ""
                                      << QStringList{"跳过 v6.mp4：没有切点列表 —— 可在「切点列表」里粘贴，"
                                                     "或在文件旁放同名的 .cue、.txt 或 .csv，或用带章节的文件"};
}

void TestListMode::unusable_lists_are_refused_line_by_line()
{
    QFETCH(QString, pasted);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString v = dir.filePath("v6.mp4");
    QVERIFY(QFile::copy(test_support::media("v6.mp4"), v));
    BatchSettings b;
    b.mode = SplitMode::list;
    b.cut_list = pasted;
    const Planned planned = plan({v}, b);
    // One bad line is enough to refuse the whole file: the good lines around it must not lead to a
    // partial cut.
    QVERIFY(planned.tasks.isEmpty());
    QCOMPARE(planned.files[0].lines, lines);
    QStringList trimmed;
    for (const QString& l : lines)
        trimmed << l.trimmed();
    // The skip reason is the same report on a single line: each line loses its indent and they are
    // joined with one space.
    QCOMPARE(planned.files[0].skip_reason, trimmed.join(' '));
}

// Supplies main(), which runs the slots. The .moc include after it is needed because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(TestListMode)
#include "test_list_mode.moc"
