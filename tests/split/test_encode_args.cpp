// Quality levels and the encoder arguments of a re-encoded piece.
#include "split/encode/encode_args.h"
#include "split/encode/quality_presets.h"

#include <QTest>

// Checks the FFmpeg argument lists built for a re-encoded piece against literal expected strings.
// The path under test runs from a quality name to its preset, from a file extension to an encoder
// profile, and from both, with duration and target size, to the final list. Qt Test runs each slot
// once per row of the slot that shares its name plus "_data", so new cases go in the tables. The
// rows share no state, and a target in MB counts 1024 × 1024 bytes.
class TestEncodeArgs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void presets_and_fallback();
    void lists_data();
    void lists();
    void profile_for_extension_data();
    void profile_for_extension();
    void container_lists_data();
    void container_lists();
};

void TestEncodeArgs::presets_and_fallback()
{
    // The size is pinned so that a level added to the table fails here until its values are
    // checked too.
    QCOMPARE(QUALITY_PRESETS.size(), 3);
    QCOMPARE(QUALITY_PRESETS.value("高").crf, QString("18"));
    QCOMPARE(QUALITY_PRESETS.value("高").audio_bitrate, QString("320k"));
    QCOMPARE(QUALITY_PRESETS.value("低").crf, QString("28"));
    QCOMPARE(QUALITY_PRESETS.value("低").audio_bitrate, QString("128k"));
    // 中 is absent from the checks above because it equals the fallback: an unknown, empty or
    // English name yields the same 23 and 192k. The match is therefore on the exact Chinese word.
    for (const QString name : {"中", "", "最高", "medium"}) {
        const QualityPreset q = quality_preset(name);
        QCOMPARE(q.crf, QString("23"));
        QCOMPARE(q.audio_bitrate, QString("192k"));
    }
}

void TestEncodeArgs::lists_data()
{
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<double>("seg_duration");
    QTest::addColumn<double>("target_mb");
    QTest::addColumn<QString>("args");

    // Without a target the list is driven by -crf and ends with -pix_fmt and -movflags. The H.264
    // rows with a target swap -crf for -b:v and leave both of those options out.
    const QString video_mid = "-c:v libx264 -crf 23 -preset fast -c:a aac -b:a 192k -pix_fmt yuv420p -movflags +faststart";
    QTest::addRow("video 中, no target") << false << "中" << 0.0 << 0.0 << video_mid;
    QTest::addRow("video 高, no target") << false << "高" << 60.0 << 0.0
        << "-c:v libx264 -crf 18 -preset fast -c:a aac -b:a 320k -pix_fmt yuv420p -movflags +faststart";
    // The bitrate is size divided by duration, so a duration of zero or less cannot give one. The
    // target is then ignored and the quality list is used.
    QTest::addRow("video, target but zero duration") << false << "中" << 0.0 << 50.0 << video_mid;
    QTest::addRow("video, target but negative duration") << false << "中" << -3.0 << 50.0 << video_mid;
    // 50 × 1048576 × 8 / 60 = 6990506 b/s; less 192000 for the sound that leaves 6798506, written
    // as 6798k. Rounding up instead would overshoot the target.
    QTest::addRow("video 50 MB over 60 s truncates")
        << false << "中" << 60.0 << 50.0 << "-c:v libx264 -b:v 6798k -preset fast -c:a aac -b:a 192k";
    // 1 MB over 600 s is about 13981 b/s, less than the 192k of the sound alone. The difference is
    // negative, so the video rate is raised to 100k and the piece may exceed its target.
    QTest::addRow("video below the audio rate takes the floor")
        << false << "中" << 600.0 << 1.0 << "-c:v libx264 -b:v 100k -preset fast -c:a aac -b:a 192k";
    // 8388608 / 10 = 838860 b/s, less the 128000 of 低, gives 710k. Subtracting a fixed 192k would
    // give 646k here.
    QTest::addRow("video target keeps the level's audio rate")
        << false << "低" << 10.0 << 1.0 << "-c:v libx264 -b:v 710k -preset fast -c:a aac -b:a 128k";
    QTest::addRow("audio 中, no target") << true << "中" << 0.0 << 0.0 << "-vn -c:a aac -b:a 192k";
    QTest::addRow("audio 低, target of zero") << true << "低" << 30.0 << 0.0 << "-vn -c:a aac -b:a 128k";
    // 8388608 / 65.536 is exactly 128000. With sound alone the target replaces the preset's rate,
    // so 高 does not give 320k here.
    QTest::addRow("audio 1 MB over 65.536 s") << true << "高" << 65.536 << 1.0 << "-vn -c:a aac -b:a 128k";
    QTest::addRow("audio 1 MB over 10 s") << true << "中" << 10.0 << 1.0 << "-vn -c:a aac -b:a 838k";
    // 8388608 / 2000 is about 4194 b/s, which would be 4k; the floor for sound alone is 8k.
    QTest::addRow("audio floor") << true << "中" << 2000.0 << 1.0 << "-vn -c:a aac -b:a 8k";
    // 99999 × 8388608 / 0.001 / 1000 = 838852411392, far beyond 32 bits. The number must come out
    // as plain digits, with no grouping and no exponent, for FFmpeg to read it.
    QTest::addRow("audio huge rate, no separators") << true << "中" << 0.001 << 99999.0 << "-vn -c:a aac -b:a 838852411392k";
}

void TestEncodeArgs::lists()
{
    QFETCH(bool, is_audio);
    QFETCH(QString, quality);
    QFETCH(double, seg_duration);
    QFETCH(double, target_mb);
    QFETCH(QString, args);
    // The call leaves out the profile, which must then act as H.264 with AAC. Splitting on one
    // space makes the order of arguments part of the check, and a doubled space in a row would add
    // an empty argument.
    QCOMPARE(build_encode_args(is_audio, QUALITY_PRESETS.value(quality), seg_duration, target_mb),
             args.split(' '));
}

void TestEncodeArgs::profile_for_extension_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<EncoderProfile>("profile");
    const auto H = EncoderProfile::h264_aac;
    // Covers upper and mixed case as well as the fallback: an unknown or empty extension gets
    // H.264 with AAC.
    for (const char* ext : {"3gp", "avi", "flv", "m4v", "mkv", "mov", "mp4", "ts", "MP4", "Mov", "xyz", ""})
        QTest::addRow("%s", ext) << QString(ext) << false << H;
    for (const char* ext : {"aac", "m4a"})
        QTest::addRow("%s", ext) << QString(ext) << true << H;
    // Ogg holds pictures (Theora) as well as sound; Opus files hold sound alone.
    QTest::addRow("ogg with a picture") << "ogg" << false << EncoderProfile::theora_vorbis;
    QTest::addRow("ogv") << "ogv" << false << EncoderProfile::theora_vorbis;
    // The same extension gives another profile when there is no picture, so is_audio has to be
    // right before the profile is chosen.
    QTest::addRow("OGV with sound alone") << "OGV" << true << EncoderProfile::vorbis;
    QTest::addRow("opus") << "opus" << true << EncoderProfile::opus;
    QTest::addRow("webm") << "webm" << false << EncoderProfile::vp9_opus;
    QTest::addRow("mpg") << "mpg" << false << EncoderProfile::mpeg2_mp2;
    QTest::addRow("MPEG") << "MPEG" << false << EncoderProfile::mpeg2_mp2;
    QTest::addRow("wmv") << "wmv" << false << EncoderProfile::wmv2_wmav2;
    QTest::addRow("wma") << "wma" << true << EncoderProfile::wmv2_wmav2;
    QTest::addRow("mp3") << "mp3" << true << EncoderProfile::mp3;
    QTest::addRow("ogg") << "ogg" << true << EncoderProfile::vorbis;
    QTest::addRow("FLAC") << "FLAC" << true << EncoderProfile::flac;
    QTest::addRow("wav") << "wav" << true << EncoderProfile::pcm;
}

void TestEncodeArgs::profile_for_extension()
{
    QFETCH(QString, ext);
    QFETCH(bool, is_audio);
    QFETCH(EncoderProfile, profile);
    QCOMPARE(encoder_profile_for(ext, is_audio), profile);
    // Only the two lossless profiles refuse a bitrate. Vorbis counts as taking one, although its
    // lists carry the rate as a -q:a value.
    QCOMPARE(audio_takes_bitrate(profile), profile != EncoderProfile::flac && profile != EncoderProfile::pcm);
}

void TestEncodeArgs::container_lists_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("is_audio");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<double>("seg_duration");
    QTest::addColumn<double>("target_mb");
    QTest::addColumn<QString>("args");

    // Containers that hold H.264 and AAC keep the lists above exactly.
    QTest::addRow("mkv video") << "mkv" << false << "中" << 0.0 << 0.0
        << "-c:v libx264 -crf 23 -preset fast -c:a aac -b:a 192k -pix_fmt yuv420p -movflags +faststart";
    // Here the profile is passed explicitly, and the result must match the row of the first table
    // that has the same numbers.
    QTest::addRow("m4a audio, target") << "m4a" << true << "中" << 10.0 << 1.0 << "-vn -c:a aac -b:a 838k";

    // For libvpx-vp9, -b:v 0 makes -crf a pure quality setting; without it the rate would be
    // capped. The sound of 高 drops from 320k to Opus's 256k.
    QTest::addRow("webm 高") << "webm" << false << "高" << 0.0 << 0.0
        << "-c:v libvpx-vp9 -crf 26 -b:v 0 -deadline realtime -cpu-used 8 -c:a libopus -b:a 256k -pix_fmt yuv420p";
    QTest::addRow("webm 中") << "webm" << false << "中" << 0.0 << 0.0
        << "-c:v libvpx-vp9 -crf 31 -b:v 0 -deadline realtime -cpu-used 8 -c:a libopus -b:a 192k -pix_fmt yuv420p";
    // 6990506 b/s in all, less the 192k of the sound.
    QTest::addRow("webm 50 MB over 60 s") << "webm" << false << "中" << 60.0 << 50.0
        << "-c:v libvpx-vp9 -b:v 6798k -deadline realtime -cpu-used 8 -c:a libopus -b:a 192k -pix_fmt yuv420p";
    // Opus takes at most 256k for a single channel: the video gets what the sound does not.
    QTest::addRow("webm 高 target subtracts the rate really used") << "webm" << false << "高" << 60.0 << 50.0
        << "-c:v libvpx-vp9 -b:v 6734k -deadline realtime -cpu-used 8 -c:a libopus -b:a 256k -pix_fmt yuv420p";

    // MPEG-2 has no -crf, so the level becomes a -q:v value, where lower is better: 2 for 高 and 6
    // for 低.
    QTest::addRow("mpg 高") << "mpg" << false << "高" << 0.0 << 0.0 << "-c:v mpeg2video -q:v 2 -c:a mp2 -b:a 320k -pix_fmt yuv420p";
    QTest::addRow("mpeg 低") << "mpeg" << false << "低" << 0.0 << 0.0 << "-c:v mpeg2video -q:v 6 -c:a mp2 -b:a 128k -pix_fmt yuv420p";
    // The 100k video floor holds outside H.264 too. Unlike the H.264 list, this one keeps -pix_fmt
    // when a target is set.
    QTest::addRow("mpg target") << "mpg" << false << "中" << 600.0 << 1.0 << "-c:v mpeg2video -b:v 100k -c:a mp2 -b:a 192k -pix_fmt yuv420p";
    QTest::addRow("wmv 中") << "wmv" << false << "中" << 0.0 << 0.0 << "-c:v wmv2 -q:v 4 -c:a wmav2 -b:a 192k";
    QTest::addRow("wmv target") << "wmv" << false << "低" << 10.0 << 1.0 << "-c:v wmv2 -b:v 710k -c:a wmav2 -b:a 128k";

    QTest::addRow("mp3") << "mp3" << true << "中" << 0.0 << 0.0 << "-vn -c:a libmp3lame -b:a 192k";
    // 1 MB over 10 s works out at 838k, which is cut to the encoder's highest rate.
    QTest::addRow("mp3 target above LAME's 320k") << "mp3" << true << "中" << 10.0 << 1.0 << "-vn -c:a libmp3lame -b:a 320k";
    QTest::addRow("mp3 target at the floor") << "mp3" << true << "中" << 2000.0 << 1.0 << "-vn -c:a libmp3lame -b:a 8k";
    // An mp3 cannot hold a video stream, so the profile alone must bring in -vn, even with
    // is_audio false.
    QTest::addRow("mp3 even when not marked audio") << "mp3" << false << "低" << 0.0 << 0.0 << "-vn -c:a libmp3lame -b:a 128k";

    // Vorbis by its quality scale: 128k ~ 4, 192k ~ 6, 320k ~ 9, between them by proportion.
    QTest::addRow("ogg 高") << "ogg" << true << "高" << 0.0 << 0.0 << "-vn -c:a libvorbis -q:a 9";
    QTest::addRow("ogg 中") << "ogg" << true << "中" << 0.0 << 0.0 << "-vn -c:a libvorbis -q:a 6";
    QTest::addRow("ogg 低") << "ogg" << true << "低" << 0.0 << 0.0 << "-vn -c:a libvorbis -q:a 4";
    // 8388608 / 55.9241 is about 150k. Between 128k (4) and 192k (6) that is 4 + 22 / 64 × 2 =
    // 4.69, written with one decimal as 4.7.
    QTest::addRow("ogg target of 150k") << "ogg" << true << "中" << 55.9241 << 1.0 << "-vn -c:a libvorbis -q:a 4.7";
    QTest::addRow("ogg target above the scale") << "ogg" << true << "中" << 10.0 << 1.0 << "-vn -c:a libvorbis -q:a 10";
    // The scale ends at -1 and 10, so rates outside it are clamped: about 4k lands on -1, and 838k
    // in the row before on 10.
    QTest::addRow("ogg target below the scale") << "ogg" << true << "中" << 2000.0 << 1.0 << "-vn -c:a libvorbis -q:a -1";

    QTest::addRow("flac") << "flac" << true << "高" << 0.0 << 0.0 << "-vn -c:a flac";
    // A lossless encoder has no rate to set, so neither the level nor the target leaves a trace in
    // the list.
    QTest::addRow("flac target: nothing to aim at") << "flac" << true << "高" << 10.0 << 1.0 << "-vn -c:a flac";
    QTest::addRow("wav") << "wav" << true << "中" << 10.0 << 1.0 << "-vn -c:a pcm_s16le";

    QTest::addRow("ogv 高") << "ogv" << false << "高" << 0.0 << 0.0 << "-c:v libtheora -q:v 8 -c:a libvorbis -q:a 9 -pix_fmt yuv420p";
    QTest::addRow("ogg video 低") << "ogg" << false << "低" << 0.0 << 0.0 << "-c:v libtheora -q:v 6 -c:a libvorbis -q:a 4 -pix_fmt yuv420p";
    // The sound is written as a quality, but its nominal 192k is still subtracted: 838860 - 192000
    // = 646860, hence 646k.
    QTest::addRow("ogv target") << "ogv" << false << "中" << 10.0 << 1.0 << "-c:v libtheora -b:v 646k -c:a libvorbis -q:a 6 -pix_fmt yuv420p";
    QTest::addRow("opus 中") << "opus" << true << "中" << 0.0 << 0.0 << "-vn -c:a libopus -b:a 192k";
    QTest::addRow("opus target above its 256k") << "opus" << true << "中" << 10.0 << 1.0 << "-vn -c:a libopus -b:a 256k";

    QTest::addRow("wma") << "wma" << true << "中" << 0.0 << 0.0 << "-vn -c:a wmav2 -b:a 192k";
    // The floor depends on the encoder: the same 4k request becomes 8k for AAC and MP3 but 32k for
    // wmav2.
    QTest::addRow("wma target at its floor") << "wma" << true << "中" << 2000.0 << 1.0 << "-vn -c:a wmav2 -b:a 32k";
    // Layer II has fixed rates: 838k becomes its highest, 384k.
    QTest::addRow("mpeg audio target") << "mpeg" << true << "中" << 10.0 << 1.0 << "-vn -c:a mp2 -b:a 384k";
    // About 150k lies between the Layer II rates 128k and 160k. The lower one is taken although
    // 160k is nearer, which keeps the piece within its target.
    QTest::addRow("mpeg audio target between two rates") << "mpeg" << true << "中" << 55.9241 << 1.0 << "-vn -c:a mp2 -b:a 128k";
}

void TestEncodeArgs::container_lists()
{
    QFETCH(QString, ext);
    QFETCH(bool, is_audio);
    QFETCH(QString, quality);
    QFETCH(double, seg_duration);
    QFETCH(double, target_mb);
    QFETCH(QString, args);
    // The profile comes from the real lookup, not from a column, so a wrong mapping of an
    // extension fails here as well.
    QCOMPARE(build_encode_args(is_audio, QUALITY_PRESETS.value(quality), seg_duration, target_mb,
                               encoder_profile_for(ext, is_audio)),
             args.split(' '));
}

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include below must stay,
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEncodeArgs)
#include "test_encode_args.moc"
