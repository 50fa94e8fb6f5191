// The names of pieces cut at named points: labels made safe for Windows, kept as written, numbered
// when they repeat and cut to fit a name's 255 bytes.
#include "split/piece_names.h"

#include <QTest>

namespace {

// The count is in copies of the string, not in characters or bytes: 100 copies of 😀 are 200 UTF-16
// units and 400 bytes of UTF-8.
QString times(const QString& s, int n)
{
    return s.repeated(n);
}

}  // namespace

// Each test passes a stem, an extension and a list of labels to list_piece_names and compares
// whole file names. A label's place in the list gives the piece its number, so blank labels must
// stay in the list.
class TestListPieceNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void names_data();
    void names();
    void position_width_data();
    void position_width();
    void long_labels_data();
    void long_labels();
};

// The rows go through cleaning in turn: forbidden characters become full-width twins, controls and
// lone surrogates vanish, then the ends are trimmed. What is left decides between a labelled name
// and a part name, and whether a label counts as a repeat: "a:b" and "a：b" collide only once
// cleaned.
void TestListPieceNames::names_data()
{
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("names");

    QTest::addRow("chinese and full-width text kept as written")
        << "演唱会 2023" << "flac" << QStringList{"开场", "第一章：开端（上）", "Ｆｕｌｌ　Ｗｉｄｔｈ", "Ｃａｆé"}
        << QStringList{"演唱会 2023_01 开场.flac", "演唱会 2023_02 第一章：开端（上）.flac",
                       "演唱会 2023_03 Ｆｕｌｌ　Ｗｉｄｔｈ.flac", "演唱会 2023_04 Ｃａｆé.flac"};
    QTest::addRow("characters windows forbids")
        << "x" << "mp4" << QStringList{"a<b>c:d\"e/f\\g|h?i*j", "《问答》? 是/否"}
        << QStringList{"x_01 a＜b＞c：d＂e／f＼g｜h？i＊j.mp4", "x_02 《问答》？ 是／否.mp4"};
    QTest::addRow("controls and broken surrogates dropped")
        << "x" << "mkv"
        << QStringList{"第\t一\n章\x01\x7f", QString("孤") + QChar(0xD83D) + "字" + QChar(0xDE00) + "\u0085",
                       "😀 ok", "\x1f\r\n"}
        << QStringList{"x_01 第一章.mkv", "x_02 孤字.mkv", "x_03 😀 ok.mkv", "x_part004.mkv"};
    QTest::addRow("ends trimmed")
        << "x" << "mp3" << QStringList{"  开场  ", "结尾...", "\u3000尾声 . .\t", "...前言", "v1.0 final"}
        << QStringList{"x_01 开场.mp3", "x_02 结尾.mp3", "x_03 尾声.mp3", "x_04 ...前言.mp3", "x_05 v1.0 final.mp3"};
    QTest::addRow("labels that clean to nothing keep part names")
        << "片" << "mkv" << QStringList{"", "A", "   ", "...", " . \t"}
        << QStringList{"片_part001.mkv", "片_02 A.mkv", "片_part003.mkv", "片_part004.mkv", "片_part005.mkv"};
    // Repeats are found after cleaning and ignoring case; each keeps its own spelling.
    QTest::addRow("repeats numbered")
        << "s" << "wav"
        << QStringList{"副歌", "Intro", "", "副歌", "INTRO", " 副歌.", "a:b", "a：b", "Été", "ÉTÉ"}
        << QStringList{"s_01 副歌.wav", "s_02 Intro.wav", "s_part003.wav", "s_04 副歌 (2).wav",
                       "s_05 INTRO (2).wav", "s_06 副歌 (3).wav", "s_07 a：b.wav", "s_08 a：b (2).wav",
                       "s_09 Été.wav", "s_10 ÉTÉ (2).wav"};
    // With an empty extension no dot is added, so a dot left at the end of a label would end the
    // file name, and Windows drops such dots.
    QTest::addRow("no extension") << "s" << "" << QStringList{"a.", ""} << QStringList{"s_01 a", "s_part002"};
}

void TestListPieceNames::names()
{
    QFETCH(QString, stem);
    QFETCH(QString, ext);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, names);
    QCOMPARE(list_piece_names(stem, ext, labels), names);
}

void TestListPieceNames::position_width_data()
{
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("position");  // 1-based
    QTest::addColumn<QString>("name");
    // The width follows the total number of pieces, not the position, so that names sort in order:
    // 99 pieces give 01, 100 give 001.
    QTest::addRow("99 pieces, first") << 99 << 1 << "s_01 第1段.mp4";
    QTest::addRow("99 pieces, last") << 99 << 99 << "s_99 第99段.mp4";
    QTest::addRow("100 pieces, first") << 100 << 1 << "s_001 第1段.mp4";
    QTest::addRow("100 pieces, last") << 100 << 100 << "s_100 第100段.mp4";
    // Part names have three digits in the short lists too, so for 100 pieces both forms have the
    // same width.
    QTest::addRow("100 pieces, unlabelled") << 100 << 50 << "s_part050.mp4";
}

void TestListPieceNames::position_width()
{
    QFETCH(int, pieces);
    QFETCH(int, position);
    QFETCH(QString, name);
    QStringList labels;
    // Only the 50th label is blank. The number inside a label is not padded, which keeps it
    // distinct from the padded position before it.
    for (int n = 1; n <= pieces; ++n)
        labels << (n == 50 ? QString() : QString("第%1段").arg(n));
    QCOMPARE(list_piece_names("s", "mp4", labels).at(position - 1), name);
}

// "s_01 " and ".mp4" take 9 bytes: 245 are left for a label.
void TestListPieceNames::long_labels_data()
{
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("names");

    // 81 × 3 = 243 bytes fit in 245, while 82 would need 246. The cut goes by bytes but must fall
    // between characters.
    QTest::addRow("three-byte characters") << "s" << QStringList{times("开", 100)}
                                           << QStringList{"s_01 " + times("开", 81) + ".mp4"};
    // Each emoji takes 4 bytes, so 61 of them use 244. Cutting inside a surrogate pair would leave
    // half a character.
    QTest::addRow("surrogate pairs") << "s" << QStringList{times("😀", 100)}
                                     << QStringList{"s_01 " + times("😀", 61) + ".mp4"};
    // A flag is two code points; 61 of them would fit but split the last flag.
    QTest::addRow("flags stay whole") << "s" << QStringList{times("🇨🇳", 60)}
                                      << QStringList{"s_01 " + times("🇨🇳", 30) + ".mp4"};
    // 5 + 245 + 4 = 254 bytes, the longest name the final check lets through.
    QTest::addRow("exact fit") << "s" << QStringList{times("a", 245)} << QStringList{"s_01 " + times("a", 245) + ".mp4"};
    // The first 245 bytes end in the space, so trimming has to happen again after the cut.
    QTest::addRow("a space left at the cut is trimmed")
        << "s" << QStringList{times("a", 244) + " bcd"} << QStringList{"s_01 " + times("a", 244) + ".mp4"};
    // The number of a repeat is never cut off: the label makes room for it.
    QTest::addRow("repeat number kept")
        << "s" << QStringList{times("开", 100), times("开", 100)}
        << QStringList{"s_01 " + times("开", 81) + ".mp4", "s_02 " + times("开", 80) + " (2).mp4"};
    // 246 bytes of stem, 4 of "_01 " and 4 of ".mp4" make 254, which leaves nothing for a label.
    // The piece then gets its part name.
    QTest::addRow("no room left after a long stem")
        << times("s", 246) << QStringList{"开"} << QStringList{times("s", 246) + "_part001.mp4"};
}

void TestListPieceNames::long_labels()
{
    QFETCH(QString, stem);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, names);
    const QStringList got = list_piece_names(stem, "mp4", labels);
    QCOMPARE(got, names);
    for (const QString& name : got) {
        // Part names are not cut to fit: the long stem gives 246 + 8 + 4 = 258 bytes. Hence the
        // length check covers labelled names only, and it counts UTF-8 bytes, not QString units.
        if (!name.contains("_part"))
            QVERIFY2(name.toUtf8().size() < 255, qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestListPieceNames)
#include "test_piece_names.moc"
