// A file's own chapters: FFmpeg's metadata text read with its escapes, and real MKV, MP4 and Opus
// files with Chinese chapter titles starting between keyframes.
#include "engine/chapters.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each of these helpers pulls one field out of the chapters in list order, so that a test can
// compare a whole column with one QCOMPARE and a failure names the field that differs.
QList<double> starts(const QList<Chapter>& chapters)
{
    QList<double> out;
    for (const Chapter& c : chapters)
        out << c.start;
    return out;
}

QList<double> ends(const QList<Chapter>& chapters)
{
    QList<double> out;
    for (const Chapter& c : chapters)
        out << c.end;
    return out;
}

QStringList titles(const QList<Chapter>& chapters)
{
    QStringList out;
    for (const Chapter& c : chapters)
        out << c.title;
    return out;
}

// The titles stored in the chapters.mkv, chapters.mp4 and chapters.opus fixtures, in order of
// start; a fixture made anew must keep them. The second holds "=", ";", "#" and a backslash, the
// characters that metadata text escapes, so a reader that loses an escape fails on real files too.
const QStringList fixture_titles{"开场", "第二部分：A=B; C#1 \\ 完", "尾声 / 片尾?"};

}  // namespace

// QTest runs the private slots in the order they are declared. A slot ending in _data fills a
// table first, and the slot of the same name without the ending then runs once for each row. The
// class has no fields, so no test depends on what another one left behind.
class TestChapters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_text_data();
    void parse_text();
    void real_files_data();
    void real_files();
    void chinese_path();
    void files_without_chapters();
    void chapters_of_a_piece_data();
    void chapters_of_a_piece();
    void unreadable_files_data();
    void unreadable_files();
};

// Each row gives a metadata text and the three columns expected from it. The lists must have the
// same length, because entry i of each describes the same chapter.
void TestChapters::parse_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("starts");
    QTest::addColumn<QList<double>>("ends");
    QTest::addColumn<QStringList>("titles");

    // The file's own title comes before the chapters and is no chapter's.
    QTest::addRow("matroska in nanoseconds")
        << ";FFMETADATA1\ntitle=整部片子\nencoder=Lavf59.27.100\n"
           "[CHAPTER]\nTIMEBASE=1/1000000000\nSTART=0\nEND=1234000000\ntitle=开场\n"
           "[CHAPTER]\nTIMEBASE=1/1000000000\nSTART=1234000000\nEND=3456000000\ntitle=第二部分\n"
        << QList<double>{0, 1.234} << QList<double>{1.234, 3.456} << QStringList{"开场", "第二部分"};
    QTest::addRow("every escape")
        << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
           "title=a\\=b\\;c\\#d\\\\e\\\n第二行\n"
        << QList<double>{0} << QList<double>{1} << QStringList{"a=b;c#d\\e\n第二行"};
    // Only the first unescaped "=" separates; an escaped one belongs to the key.
    QTest::addRow("key and value split")
        << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
           "ti\\=tle=not the title\nTITLE=x=y\ntitle=second title tag\n"
        << QList<double>{0} << QList<double>{1} << QStringList{"x=y"};
    // Without TIMEBASE, START=1500000000 counts nanoseconds and gives 1.5 s. With 1001/30000 the
    // second chapter starts at 60 * 1001 / 30000 = 2.002 s and ends at 90 * 1001 / 30000 = 3.003
    // s.
    QTest::addRow("no time base: nanoseconds, odd ones honoured")
        << ";FFMETADATA1\n[CHAPTER]\nSTART=1500000000\nEND=2000000000\ntitle=a\n"
           "[CHAPTER]\nTIMEBASE=1001/30000\nSTART=60\nEND=90\ntitle=b\n"
        << QList<double>{1.5, 2.002} << QList<double>{2.0, 3.003} << QStringList{"a", "b"};
    // A stream's tags are not a chapter's, a chapter may have no title, and tags named like the
    // times that follow the times change nothing.
    QTest::addRow("other sections and missing titles")
        << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\nEND=9000\n"
           "[STREAM]\ntitle=音轨\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=800\ntitle=b\n"
        << QList<double>{0, 0.5} << QList<double>{0.5, 0.8} << QStringList{"", "b"};
    // A CR before the line feed belongs to the line's end and must not stay in a value. After a
    // single backslash the CR LF pair is part of the title, as in the first chapter; after two
    // backslashes the line does end, and the title keeps one backslash.
    QTest::addRow("comments, blank lines and CRLF")
        << ";FFMETADATA1\r\n\r\n# a comment\r\n[CHAPTER]\r\nTIMEBASE=1/1000\r\nSTART=0\r\nEND=1000\r\n"
           "; title=commented out\r\ntitle=章\\\r\n节\r\n"
           "[CHAPTER]\r\nTIMEBASE=1/1000\r\nSTART=1000\r\nEND=2000\r\ntitle=末尾\\\\\r\n"
        << QList<double>{0, 1} << QList<double>{1, 2} << QStringList{"章\r\n节", "末尾\\"};
    // The chapters come back ordered by start. "a" and "b" both start at 0 and stay in the order
    // of the text, with their own ends 1 and 2, so the sort has to be stable.
    QTest::addRow("out of order, equal starts keep theirs")
        << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=3000\ntitle=c\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=a\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=b\n"
        << QList<double>{0, 0, 2} << QList<double>{1, 2, 3} << QStringList{"a", "b", "c"};
    // A missing or impossible end is replaced by the next chapter's start: "a" ends at 1, and "b",
    // whose end of 0.5 lies before its start, ends at 2.5. The last chapter has no successor and
    // ends where it starts.
    QTest::addRow("no end or an end before the start")
        << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\ntitle=a\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=500\ntitle=b\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2500\ntitle=c\n"
        << QList<double>{0, 1, 2.5} << QList<double>{1, 2.5, 2.5} << QStringList{"a", "b", "c"};
    // A start that is no number and a time base with a zero denominator each cost that one
    // chapter; "c" after them is still read.
    QTest::addRow("unreadable starts or time bases left out")
        << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=abc\nEND=1000\ntitle=a\n"
           "[CHAPTER]\nTIMEBASE=1/0\nSTART=0\nEND=1000\ntitle=b\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=c\n"
        << QList<double>{1} << QList<double>{2} << QStringList{"c"};
    QTest::addRow("none") << ";FFMETADATA1\ntitle=x\n[STREAM]\ntitle=y\n" << QList<double>{}
                          << QList<double>{} << QStringList{};
}

// The fetched columns hide the helper functions of the same names, hence the "::" in the calls.
void TestChapters::parse_text()
{
    QFETCH(QString, text);
    QFETCH(QList<double>, starts);
    QFETCH(QList<double>, ends);
    QFETCH(QStringList, titles);
    const QList<Chapter> chapters = parse_ffmetadata_chapters(text);
    QCOMPARE(::titles(chapters), titles);
    QCOMPARE(::starts(chapters), starts);
    QCOMPARE(::ends(chapters), ends);
}

// The expected times count from the start of the piece, not of the file: the piece 2 to 8 lies
// inside the first chapter and gets one chapter from 0 to 6.
void TestChapters::chapters_of_a_piece_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QList<double>>("starts");
    QTest::addColumn<QList<double>>("ends");
    QTest::addColumn<QStringList>("titles");
    // Chapters 0-10 "一", 10-20 "二; =#\\", 20-30 "三\n行", and a zero-length one at 30.
    QTest::addRow("inside one") << 2.0 << 8.0 << QList<double>{0} << QList<double>{6} << QStringList{"一"};
    // The piece 5 to 25 keeps 5-10, 10-20 and 20-25 of the source; less the piece's start of 5
    // these are 0-5, 5-15 and 15-20.
    QTest::addRow("across a start, cut off at both ends")
        << 5.0 << 25.0 << QList<double>{0, 5, 15} << QList<double>{5, 15, 20}
        << QStringList{"一", "二; =#\\", "三\n行"};
    QTest::addRow("on the edges: a chapter that only touches is left out")
        << 10.0 << 20.0 << QList<double>{0} << QList<double>{10} << QStringList{"二; =#\\"};
    // The piece takes in the last 1/2048 s of the second chapter, about 0.49 ms, which is too
    // little to keep it. The times are binary fractions, so 20 - 19.99951171875 gives the expected
    // start without a rounding error.
    QTest::addRow("less than a millisecond's overlap is none")
        << 19.99951171875 << 30.0 << QList<double>{0.00048828125} << QList<double>{10.00048828125} << QStringList{"三\n行"};
    QTest::addRow("past them all") << 31.0 << 40.0 << QList<double>{} << QList<double>{} << QStringList{};
}

void TestChapters::chapters_of_a_piece()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QList<double>, starts);
    QFETCH(QList<double>, ends);
    QFETCH(QStringList, titles);
    // The titles hold the characters that need escaping, a line break among them, so the round
    // trip below tests the writer against the reader. The zero-length chapter at 30 is expected in
    // no row, not even in the one whose piece ends at 30.
    const QList<Chapter> source{{0, 10, "一"}, {10, 20, "二; =#\\"}, {20, 30, "三\n行"}, {30, 30, "零"}};
    const QList<Chapter> inside = chapters_within(source, start, end);
    QCOMPARE(::titles(inside), titles);
    QCOMPARE(::starts(inside), starts);
    QCOMPARE(::ends(inside), ends);
    // Written as metadata text, they read back the same, to the millisecond.
    const QList<Chapter> read = parse_ffmetadata_chapters(ffmetadata_chapters_text(inside));
    // This comparison also proves that as many chapters were read as expected; the loop below
    // relies on it when it indexes starts and ends.
    QCOMPARE(::titles(read), titles);
    for (qsizetype i = 0; i < read.size(); ++i) {
        // Rounding to the nearest millisecond moves a time by at most 0.0005 s; the limit is
        // slightly wider to allow for floating-point error. The start of 0.00048828125 may
        // therefore come back as 0.
        QVERIFY(qAbs(read[i].start - starts[i]) < 0.0006);
        QVERIFY(qAbs(read[i].end - ends[i]) < 0.0006);
    }
}

void TestChapters::real_files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("last_end");
    QTest::addRow("mkv") << "chapters.mkv" << 5.0;
    QTest::addRow("mp4") << "chapters.mp4" << 5.0;
    // Ogg comments give starts only: FFmpeg ends the last chapter with the sound, encoder delay
    // included.
    QTest::addRow("opus") << "chapters.opus" << 5.007;
}

void TestChapters::real_files()
{
    QFETCH(QString, file);
    QFETCH(double, last_end);
    const std::optional<QList<Chapter>> chapters = read_chapters(test_support::media(file), "ffmpeg");
    QVERIFY(chapters);
    QCOMPARE(titles(*chapters), fixture_titles);
    // The extra parentheses are needed: the preprocessor would take the commas between the braces
    // for separators of macro arguments.
    QCOMPARE(starts(*chapters), (QList<double>{0, 1.234, 3.456}));
    QCOMPARE(ends(*chapters), (QList<double>{1.234, 3.456, last_end}));
}

// The path holds Chinese characters and a space, and must reach FFmpeg unharmed as one argument.
// The copy goes away with the temporary folder.
void TestChapters::chinese_path()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("带章节 样片.mkv");
    QVERIFY(QFile::copy(test_support::media("chapters.mkv"), path));
    const std::optional<QList<Chapter>> chapters = read_chapters(path, "ffmpeg");
    QVERIFY(chapters);
    QCOMPARE(titles(*chapters), fixture_titles);
}

// A readable file without chapters gives an empty list, not an empty optional, so that callers can
// tell "none" from "could not be read".
void TestChapters::files_without_chapters()
{
    for (const char* file : {"v6.mkv", "a5.mp3"}) {
        const std::optional<QList<Chapter>> chapters = read_chapters(test_support::media(file), "ffmpeg");
        QVERIFY2(chapters, file);
        QVERIFY2(chapters->isEmpty(), file);
    }
}

void TestChapters::unreadable_files_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("engine");
    QTest::addRow("text") << test_support::media("text.mp4") << "ffmpeg";
    QTest::addRow("empty") << test_support::media("empty.mp4") << "ffmpeg";
    QTest::addRow("missing") << test_support::media("no such file.mkv") << "ffmpeg";
    // The file is one that real_files reads successfully, so here the engine is what makes the
    // reading fail.
    QTest::addRow("no engine") << test_support::media("chapters.mkv") << "";
}

// The counterpart of files_without_chapters: a failure has to show as an optional without a value,
// where an empty list would claim that the file was read.
void TestChapters::unreadable_files()
{
    QFETCH(QString, path);
    QFETCH(QString, engine);
    QCOMPARE(read_chapters(path, engine).has_value(), false);
}

// Supplies a main() with a QCoreApplication, so the test needs no display. The moc file is
// included below because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestChapters)
#include "test_chapters.moc"
