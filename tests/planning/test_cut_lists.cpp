// Named cut lists: the encodings list files come in, the three forms of list, a CUE sheet's
// tracks per FILE, and the checks against a file's length.
#include "engine/text_format.h"
#include "planning/cut_list.h"
#include "planning/list_text.h"

#include <QStringEncoder>
#include <QTest>

namespace {

// The points of a list as "line:start=label", or "line:start-end=label" where an end is given.
// Starts are written shortest, so that equal texts mean equal doubles.
QStringList points_text(const QList<CutPoint>& points)
{
    QStringList out;
    for (const CutPoint& p : points) {
        // The line number leads the text, so a point found on the wrong line fails the comparison
        // even when its time is right. Performer and track are left out of the text and need
        // checks of their own.
        QString s = QString::number(p.line) + u':' + shortest_decimal(p.start);
        if (p.end)
            s += u'-' + shortest_decimal(*p.end);
        out.append(s + u'=' + p.label);
    }
    return out;
}

// The encoder is built without the flag that writes a byte order mark, so the mark comes from
// `bom` alone. `bom` is read as a C string and ends at its first zero byte. FF FE and FE FF pass
// whole, but a mark containing a zero byte would be cut short.
QByteArray with_bom(QStringConverter::Encoding encoding, const char* bom, const QString& text)
{
    QStringEncoder encoder(encoding);
    return QByteArray(bom) + QByteArray(encoder.encode(text));
}

// Several rows share this text, and the GBK row holds the same text as hex, so a change here means
// writing those bytes again. The CRLF line ends are part of the comparison: decoding must keep
// them.
const QString simplified_cue = QStringLiteral(
    "PERFORMER \"周杰伦\"\r\nTITLE \"七里香\"\r\nFILE \"七里香.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n"
    "    TITLE \"我的地盘\"\r\n    INDEX 01 00:00:00\r\n");
const QString traditional_cue = QStringLiteral(
    "PERFORMER \"周杰倫\"\r\nTITLE \"七里香\"\r\nFILE \"七里香.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n"
    "    TITLE \"我的地盤\"\r\n    INDEX 01 00:00:00\r\n");
const QString japanese_cue = QStringLiteral(
    "PERFORMER \"いきものがかり\"\r\nTITLE \"夏の思い出\"\r\nFILE \"夏の思い出.wav\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n    TITLE \"さくらの歌\"\r\n    INDEX 01 00:00:00\r\n");

}  // namespace

// Qt Test runs the private slots in the order declared, and calls a slot once per row of the slot
// with the same name plus `_data`. The class has no fields, so no test depends on what another one
// left behind.
class TestCutLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decode_data();
    void decode();
    void read_forms_data();
    void read_forms();
    void bad_lists_data();
    void bad_lists();
    void cue_sheet_tracks_and_tags();
    void cue_sheet_with_two_files();
    void check_against_length_data();
    void check_against_length();
    void check_points_made_without_a_list();
};

void TestCutLists::decode_data()
{
    // Column names and types must match the QFETCH lines in decode(), or the test stops at run
    // time. A plain string literal streamed into a row is stored as QString, which is why the
    // bytes are wrapped in QByteArray.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");

    // The legacy bytes below were written by iconv (GBK, BIG5, SHIFT_JIS).
    QTest::addRow("ASCII only") << QByteArray("00:00 Intro\n03:15 Outro\n") << "UTF-8"
                                << "00:00 Intro\n03:15 Outro\n";
    QTest::addRow("UTF-8 CUE") << simplified_cue.toUtf8() << "UTF-8" << simplified_cue;
    // The mark shows up in the encoding's name but not in the text, which must equal the row
    // without a mark.
    QTest::addRow("UTF-8 CUE with BOM") << QByteArray("\xEF\xBB\xBF" + simplified_cue.toUtf8())
                                        << "UTF-8 (BOM)" << simplified_cue;
    QTest::addRow("UTF-16LE CUE with BOM") << with_bom(QStringConverter::Utf16LE, "\xFF\xFE", simplified_cue)
                                           << "UTF-16LE" << simplified_cue;
    QTest::addRow("UTF-16BE CUE with BOM") << with_bom(QStringConverter::Utf16BE, "\xFE\xFF", traditional_cue)
                                           << "UTF-16BE" << traditional_cue;
    // GBK bytes are reported as GB18030, which is a superset of GBK, so one name covers both.
    QTest::addRow("GBK CUE")
        << QByteArray::fromHex("504552464f524d45522022d6dcbddcc2d7220d0a5449544c452022c6dfc0efcfe3220d0a46494c45"
                               "2022c6dfc0efcfe32e666c61632220574156450d0a2020545241434b20303120415544494f0d0a20"
                               "2020205449544c452022ced2b5c4b5d8c5cc220d0a20202020494e4445582030312030303a30303a"
                               "30300d0a")
        << "GB18030" << simplified_cue;
    QTest::addRow("Big5 CUE")
        << QByteArray::fromHex("504552464f524d45522022a950aa4eaddb220d0a5449544c452022a443a8bdadbb220d0a46494c45"
                               "2022a443a8bdadbb2e666c61632220574156450d0a2020545241434b20303120415544494f0d0a20"
                               "2020205449544c452022a7daaabaa661bd4c220d0a20202020494e4445582030312030303a30303a"
                               "30300d0a")
        << "Big5" << traditional_cue;
    QTest::addRow("Shift_JIS CUE")
        << QByteArray::fromHex("504552464f524d4552202282a282ab82e082cc82aa82a982e8220d0a5449544c45202289c482cc8e"
                               "7682a28f6f220d0a46494c45202289c482cc8e7682a28f6f2e7761762220574156450d0a20205452"
                               "41434b20303120415544494f0d0a202020205449544c45202282b382ad82e782cc89cc220d0a2020"
                               "2020494e4445582030312030303a30303a30300d0a")
        << "Shift_JIS" << japanese_cue;
    // Short lines leave the guess little to go on.
    QTest::addRow("GBK track line")
        << QByteArray::fromHex("d6dcbddcc2d7202d20c6dfc0efcfe3202f20303120ced2b5c4b5d8c5cc") << "GB18030"
        << "周杰伦 - 七里香 / 01 我的地盘";
    QTest::addRow("Big5 track line")
        << QByteArray::fromHex("a950aa4eaddb202d20a443a8bdadbb202f20303120a7daaabaa661bd4c") << "Big5"
        << "周杰倫 - 七里香 / 01 我的地盤";
    QTest::addRow("Shift_JIS kana and kanji") << QByteArray::fromHex("30312082b382ad82e7202f2030322089c482cc93fa")
                                              << "Shift_JIS" << "01 さくら / 02 夏の日";
    // These two-byte characters have second bytes in the ASCII range, and the same pairs are also
    // valid GBK. Checking that the bytes are well formed therefore can't settle the encoding, and
    // the guess has to weigh which reading is likelier.
    QTest::addRow("Shift_JIS katakana title") << QByteArray::fromHex("30333a313520836e8369837e8359834c")
                                              << "Shift_JIS" << "03:15 ハナミズキ";
    // C1 AA CD A8 would be two UTF-8 characters to a lenient reader (overlong forms).
    QTest::addRow("GBK that looks like UTF-8") << QByteArray::fromHex("c1aacda8") << "GB18030" << "联通";
    // 81 needs a second byte in the legacy encodings and can't begin a character in UTF-8. The
    // fallback is UTF-8 with U+FFFD in place of the bad byte, while the readable "abc" is kept.
    QTest::addRow("no encoding fits: a lead byte cut short")
        << QByteArray("abc\x81") << "UTF-8" << "abc\uFFFD";
}

void TestCutLists::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    const DecodedList decoded = decode_list_bytes(bytes);
    QCOMPARE(decoded.encoding, encoding);
    QCOMPARE(decoded.text, text);
    // The expected flag is derived from the expected text, so it needs no column. It is true for
    // the cut-short row alone, as no other row expects U+FFFD.
    QCOMPARE(decoded.replaced, text.contains(u'\uFFFD'));
}

void TestCutLists::read_forms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("points");

    // Expected starts are in seconds: 03:15 is 3 * 60 + 15 = 195, and 1:02:03.5 is 3600 + 120 +
    // 3.5 = 3723.5. The dash between time and label belongs to neither.
    QTest::addRow("description lines") << "00:00 开场\n03:15 - 第二部分\n1:02:03.5 尾声"
                                       << QStringList{"1:0=开场", "2:195=第二部分", "3:3723.5=尾声"};
    QTest::addRow("label before the time") << "开场 00:00\n第二部分 03:15\n尾声：1:02:03.25"
                                           << QStringList{"1:0=开场", "2:195=第二部分", "3:3723.25=尾声"};
    // The first full-width colon is part of the time and the second ends it, since no digits
    // follow: 03：15： is 195 seconds, not the start of an hours form.
    QTest::addRow("full-width colons and separator") << "00：00：开场\n03：15：第二部分"
                                                     << QStringList{"1:0=开场", "2:195=第二部分"};
    QTest::addRow("separators") << "00:00 | 甲\n00:10\t乙\n00:20 – 丙\n00:30: 丁\n[00:40] 戊\n00:50己\n01:00 ｜ 庚"
                                << QStringList{"1:0=甲", "2:10=乙", "3:20=丙", "4:30=丁", "5:40=戊", "6:50=己",
                                               "7:60=庚"};
    // 12.0625 is 12 + 1/16, which a double holds exactly. Rounding to milliseconds anywhere on the
    // way would change the text and fail the row.
    QTest::addRow("plain seconds and a fraction of a millisecond") << "0 A\n12.0625 B\n90 C"
                                                                   << QStringList{"1:0=A", "2:12.0625=B", "3:90=C"};
    // Without an hours part the minutes may pass 59: 75 * 60 + 30 = 4530. With hours they may not,
    // as the "sixty minutes after hours" row shows.
    QTest::addRow("minutes past an hour without hours") << "0 A\n75:30 B" << QStringList{"1:0=A", "2:4530=B"};
    QTest::addRow("blanks, CRLF and empty lines") << "\r\n  00:00 开场\u3000\r\n\r\n\t03:15 结束\r\n"
                                                  << QStringList{"2:0=开场", "4:195=结束"};
    // Read as plain seconds, the leading 01 and 02 would give starts of 1 and 2. The clock time at
    // the end is taken instead, and the number stays in the label.
    QTest::addRow("a clock time wins over a leading number") << "01 我的地盘 00:00\n02 七里香 04:59.5"
                                                             << QStringList{"1:0=01 我的地盘", "2:299.5=02 七里香"};
    QTest::addRow("numbered lines") << "1. 开场 00:00\n2、第二 03:15" << QStringList{"1:0=1. 开场", "2:195=2、第二"};
    QTest::addRow("times only") << "00:00\n03:15" << QStringList{"1:0=", "2:195="};
    // A comma on each line is not enough to make the text CSV: here it follows label text rather
    // than the time, and stays in the label.
    QTest::addRow("comma inside a label") << "00:00 开场, 序曲\n03:15 第二, 三"
                                          << QStringList{"1:0=开场, 序曲", "2:195=第二, 三"};
    QTest::addRow("csv start,label") << "00:00,开场\n03:15,第二部分" << QStringList{"1:0=开场", "2:195=第二部分"};
    QTest::addRow("csv with a header and ends") << "开始,结束,标题\n00:00,03:15,开场\n03:15,,第二部分\n"
                                                << QStringList{"2:0-195=开场", "3:195=第二部分"};
    QTest::addRow("csv English header, quoted fields") << "start,end,title\n0,10,\"Hello, \"\"World\"\"\"\n20, 30 , \"a,b\" "
                                                        << QStringList{"2:0-10=Hello, \"World\"", "3:20-30=a,b"};
    QTest::addRow("csv row with a start alone") << "0,10,A\n20\n30,40,C"
                                                << QStringList{"1:0-10=A", "2:20=", "3:30-40=C"};
    // A line beginning with the word Track must not turn the text into a CUE sheet.
    QTest::addRow("track numbers in timestamp lines") << "Track 1 - 00:00\nTRACK 2 - 03:15"
                                                      << QStringList{"1:0=Track 1", "2:195=TRACK 2"};
    // The second cell is no time, so it begins the label, and the cells after it are joined back
    // with their comma. Compare "0,10,A", where the second cell is an end.
    QTest::addRow("csv unquoted comma in a label") << "0,开场,序曲\n10,第二" << QStringList{"1:0=开场,序曲", "2:10=第二"};
}

void TestCutLists::read_forms()
{
    QFETCH(QString, text);
    QFETCH(QStringList, points);
    // The form is left to be detected, so these rows test the choice of form as well as the
    // reading. A wrong choice shows up as errors or as different points.
    const ListReading reading = read_cut_list(text, ListForm::automatic);
    QCOMPARE(reading.errors, QStringList());
    QCOMPARE(points_text(reading.list.points), points);
}

void TestCutLists::bad_lists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ListForm>("form");
    QTest::addColumn<QStringList>("errors");

    const ListForm any = ListForm::automatic;
    QTest::addRow("no time") << "00:00 开场\nabc\n" << any << QStringList{"第 2 行：认不出时间：abc"};
    QTest::addRow("out of order across an empty line")
        << "00:00 A\n03:15 B\n\n03:10 C" << any << QStringList{"第 4 行：时间 00:03:10 不在上一行的 00:03:15 之后"};
    // Starts must strictly increase, so an equal time is refused like an earlier one.
    QTest::addRow("the same time twice, with fractions")
        << "0 A\n3.5 B\n3.5 C" << any << QStringList{"第 3 行：时间 00:00:03.5 不在上一行的 00:00:03.5 之后"};
    QTest::addRow("sixty seconds") << "0 A\n1:60 B" << any << QStringList{"第 2 行：认不出时间：1:60 B"};
    QTest::addRow("sixty minutes after hours") << "1:60:00 B" << any << QStringList{"第 1 行：认不出时间：1:60:00 B"};
    QTest::addRow("a unit after the number") << "10s intro" << any << QStringList{"第 1 行：认不出时间：10s intro"};
    QTest::addRow("one line per problem")
        << "00:10 A\n标题\n00:05 B\n1:2:3:4 C" << any
        << QStringList{"第 2 行：认不出时间：标题", "第 4 行：认不出时间：1:2:3:4 C",
                       "第 3 行：时间 00:00:05 不在上一行的 00:00:10 之后"};
    QTest::addRow("empty") << " \n\n" << any << QStringList{"列表里没有一个时间"};
    QTest::addRow("csv end before start")
        << "0,10,A\n20,15,B" << any << QStringList{"第 2 行：结束 00:00:15 不在开始 00:00:20 之后"};
    // The starts 0, 5, 20 are in order, so the overlap is the sole problem: 10 lies past 5. Ranges
    // that touch are fine, as with 5-20 followed by 20-30.
    QTest::addRow("csv range into the next")
        << "start,end,label\n0,10,A\n5,20,B\n20,30,C" << any
        << QStringList{"第 2 行：结束 00:00:10 超过了下一行的开始 00:00:05"};
    QTest::addRow("csv bad start") << "00:00,A\nxx,B" << ListForm::csv << QStringList{"第 2 行：认不出时间：xx"};
    // The open quote runs on past the line break, and the error names the line where it began.
    QTest::addRow("csv quote left open") << "0,\"abc\n5,d" << ListForm::csv << QStringList{"第 1 行：引号没有闭合"};
    QTest::addRow("csv header only") << "start,label\n" << ListForm::csv << QStringList{"列表里没有一个时间"};
    QTest::addRow("cue track without INDEX 01")
        << "FILE \"a.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 03:00:00\n"
           "TRACK 03 AUDIO\nINDEX 01 05:00:00"
        << any << QStringList{"第 4 行：TRACK 02 没有 INDEX 01"};
    // Frames run from 0 to 74. The refused INDEX leaves its track without a start, so one bad line
    // gives two errors, the second naming the TRACK line.
    QTest::addRow("cue frame 75") << "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:75" << any
                                  << QStringList{"第 3 行：认不出时间：00:00:75", "第 2 行：TRACK 01 没有 INDEX 01"};
    // 00:59:74 is 59 + 74/75 = 59.98667 seconds, shown to the millisecond as 59.987. The error
    // names the INDEX line, not the TRACK line above it.
    QTest::addRow("cue tracks out of order")
        << "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 01:00:00\nTRACK 02 AUDIO\nINDEX 01 00:59:74" << any
        << QStringList{"第 5 行：时间 00:00:59.987 不在上一行的 00:01:00 之后"};
    QTest::addRow("cue with two INDEX 01")
        << "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 01 00:01:00" << any
        << QStringList{"第 4 行：TRACK 01 有两个 INDEX 01"};
    // Times restart at zero with the second FILE, so the tracks can't form one rising list.
    // cue_tracks_for() is the way to pick one file's tracks.
    QTest::addRow("cue with two FILE lines read as one list")
        << "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00"
        << any << QStringList{"第 4 行：CUE 有多个 FILE，要按媒体文件名选用其中一个"};
    QTest::addRow("cue bad track number") << "FILE a.wav WAVE\nTRACK x AUDIO\nINDEX 01 00:00:00" << any
                                          << QStringList{"第 2 行：认不出这一行：TRACK x AUDIO"};
}

void TestCutLists::bad_lists()
{
    QFETCH(QString, text);
    QFETCH(ListForm, form);
    QFETCH(QStringList, errors);
    const ListReading reading = read_cut_list(text, form);
    QCOMPARE(reading.errors, errors);
    QVERIFY(!reading.ok());
    // One error empties the whole list, even where other lines were good, so a caller can't go on
    // with half a list.
    QVERIFY(reading.list.points.isEmpty());
}

void TestCutLists::cue_sheet_tracks_and_tags()
{
    // The sheet mixes quoted and bare values, upper and lower case keywords, and spaces and tabs,
    // all of which must read alike.
    const QString sheet = QStringLiteral(
        "REM GENRE \"华语流行\"\n"
        "REM DATE 2004\n"
        "REM COMMENT \"ExactAudioCopy v1.0\"\n"
        "PERFORMER \"周杰伦\"\n"
        "TITLE 七里香\n"
        "FILE \"周杰伦 - 七里香.flac\" WAVE\n"
        "  TRACK 01 AUDIO\n"
        "    TITLE \"我的地盘\"\n"
        "    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n"
        "    TITLE \"七里香\"\n"
        "    PERFORMER \"周杰伦 & 方文山\"\n"
        "    INDEX 00 03:45:70\n"
        "    INDEX 01 03:47:01\n"
        "  track 03 audio\n"
        "\ttitle 借口\n"
        "\tindex 01 08:47:74\n");
    const ListReading reading = read_cut_list(sheet, ListForm::automatic);
    QCOMPARE(reading.errors, QStringList());
    const CutList& list = reading.list;
    // TITLE and PERFORMER before the first TRACK describe the album. The same keywords inside a
    // track must not overwrite them.
    QCOMPARE(list.tags.album, "七里香");
    QCOMPARE(list.tags.performer, "周杰伦");
    QCOMPARE(list.tags.date, "2004");
    QCOMPARE(list.tags.genre, "华语流行");
    const QString second = shortest_decimal((3 * 60 + 47) + 1 / 75.0);
    const QString third = shortest_decimal((8 * 60 + 47) + 74 / 75.0);
    // QCOMPARE on two doubles lets a tiny relative difference through, so this text comparison is
    // the exact check of the starts. The line numbers 9, 14 and 17 are those of the INDEX 01
    // lines.
    QCOMPARE(points_text(list.points),
             (QStringList{"9:0=我的地盘", "14:" + second + "=七里香", "17:" + third + "=借口"}));
    // The pregap (INDEX 00) is not where the track starts; frames are exact 75ths of a second.
    QCOMPARE(list.points.at(1).start, (227 * 75 + 1) / 75.0);
    QCOMPARE(list.points.at(1).performer, "周杰伦 & 方文山");
    // A track without its own PERFORMER keeps an empty one. The album's performer is not copied
    // down.
    QCOMPARE(list.points.at(0).performer, QString());
    QCOMPARE((QList<int>{list.points.at(0).track, list.points.at(1).track, list.points.at(2).track}),
             (QList<int>{1, 2, 3}));
}

void TestCutLists::cue_sheet_with_two_files()
{
    // Track 03's pregap is at the end of the first file, its INDEX 01 at the start of the second:
    // the track belongs to the second file.
    const CueSheet sheet = read_cue_sheet(QStringLiteral(
        "TITLE \"双碟\"\n"
        "FILE \"CD1.wav\" WAVE\n"
        "  TRACK 01 AUDIO\n    TITLE \"一\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"二\"\n    INDEX 01 04:00:00\n"
        "  TRACK 03 AUDIO\n    TITLE \"三\"\n    INDEX 00 07:58:00\n"
        "FILE \"D:\\音乐\\CD2.wav\" WAVE\n"
        "    INDEX 01 00:00:00\n"
        "  TRACK 04 AUDIO\n    TITLE \"四\"\n    INDEX 01 03:30:15\n"));
    QCOMPARE(sheet.errors, QStringList());
    QCOMPARE(sheet.tags.album, "双碟");
    QCOMPARE(sheet.files.size(), 2);
    QCOMPARE(sheet.files.at(0).file_name, "CD1.wav");
    QCOMPARE(sheet.files.at(1).file_name, "D:\\音乐\\CD2.wav");
    QCOMPARE(points_text(sheet.files.at(0).tracks), (QStringList{"5:0=一", "8:240=二"}));
    // Line numbers run through the whole sheet and don't restart at a FILE line. The last start is
    // 3 * 60 + 30 + 15/75 = 210.2.
    QCOMPARE(points_text(sheet.files.at(1).tracks), (QStringList{"13:0=三", "16:210.2=四"}));

    struct Match {
        const char* media;
        int first_track;  // 0: no match
    };
    // Folder, letter case and the last extension don't count, so cd2.FLAC finds CD2.wav. Just one
    // extension is dropped: CD1.wav.flac leaves CD1.wav, which is not CD1.
    for (const Match m : {Match{"CD1.wav", 1}, Match{"/home/me/音乐/CD2.wav", 3}, Match{"cd2.FLAC", 3},
                          Match{"C:\\rips\\cd1.flac", 1}, Match{"CD3.flac", 0}, Match{"CD1.wav.flac", 0}}) {
        const std::optional<CutList> tracks = cue_tracks_for(sheet, QString::fromUtf8(m.media));
        QCOMPARE(tracks ? tracks->points.first().track : 0, m.first_track);
        if (tracks)
            QCOMPARE(tracks->tags.album, "双碟");
    }

    // A sheet with one FILE line is for whatever file it sits beside.
    const CueSheet single = read_cue_sheet(QStringLiteral("FILE \"Range.ape\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00"));
    QVERIFY(cue_tracks_for(single, QStringLiteral("整轨.flac")).has_value());
    // A sheet with errors gives no tracks to any file.
    const CueSheet bad = read_cue_sheet(QStringLiteral("FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\n"));
    // The name matches exactly, so the refusal comes from the error alone: TRACK 01 has no INDEX
    // 01.
    QVERIFY(!cue_tracks_for(bad, QStringLiteral("a.wav")).has_value());
}

void TestCutLists::check_against_length_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QStringList>("errors");

    QTest::addRow("inside") << "0,A\n60,B" << 3912.0 << QStringList();
    QTest::addRow("a start past the end")
        << "0,A\n\n\n\n\n\n\n\n4200,B" << 3912.0 << QStringList{"第 9 行：时间 01:10:00 超出了文件长度 01:05:12"};
    // A start equal to the length is already too late, since nothing would be left to play after
    // it.
    QTest::addRow("a start at the end") << "0,A\n10,B" << 10.0 << QStringList{"第 2 行：时间 00:00:10 超出了文件长度 00:00:10"};
    // Ends get a little slack that starts don't: with a length of 10, an end of 10.04 passes and
    // 10.06 in the next row fails.
    QTest::addRow("an end a little past the end") << "0,10.04,A" << 10.0 << QStringList();
    QTest::addRow("an end past the slack") << "0,10.06,A" << 10.0
                                           << QStringList{"第 1 行：结束 00:00:10.06 超出了文件长度 00:00:10"};
    // A length of 0 means unknown and turns the check off, so even 99999 passes.
    QTest::addRow("length unknown") << "0,A\n99999,B" << 0.0 << QStringList();
}

void TestCutLists::check_against_length()
{
    QFETCH(QString, csv);
    QFETCH(double, duration);
    QFETCH(QStringList, errors);
    const ListReading reading = read_cut_list(csv, ListForm::csv);
    // The list must read without errors first, so that what is compared next comes from the length
    // check alone.
    QCOMPARE(reading.errors, QStringList());
    QCOMPARE(check_cut_points(reading.list, duration), errors);
}

void TestCutLists::check_points_made_without_a_list()
{
    // Points taken from a file's chapters have no line: they are named by their place.
    CutList chapters;
    // The zeros leave line and track unset. The second point runs from 5 back to 4, and the
    // message counts places from 1, so it is point 2.
    chapters.points = {CutPoint{0, 5.0, QStringLiteral("一"), 0, {}, 0},
                       CutPoint{5, 4.0, QStringLiteral("二"), 0, {}, 0}};
    QCOMPARE(check_cut_points(chapters, 100), QStringList{"第 2 个切点：结束 00:00:04 不在开始 00:00:05 之后"});
}

// This main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because a class with Q_OBJECT is defined in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(TestCutLists)
#include "test_cut_lists.moc"
