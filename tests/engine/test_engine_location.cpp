// Finding the engine and its self-check.
#include "engine/ffmpeg_location.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {
// Makes the missing parent folders, writes a small shell script and marks it executable, since a
// lookup may pass over a file without that permission. A QVERIFY that fails in here leaves only
// this helper; the calling test is marked as failed but runs on.
void touch_exe(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho fake\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
}  // namespace

// The lookup tests replace PATH for the whole process, so it is saved before and put back after
// every test; otherwise health_with_real_ffmpeg, which searches PATH, would depend on the tests
// run before it.
class TestEngineLocation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { saved_path_ = qgetenv("PATH"); }
    // Qt calls this after a failed test too, so an early return from a check cannot leave the
    // changed PATH behind.
    void cleanup() { qputenv("PATH", saved_path_); }
    void candidates_beside_program_come_first();
    void search_path_first_hit_wins();
    void nothing_found_is_absent();
    void health_messages();
    void health_with_real_ffmpeg();

private:
    QByteArray saved_path_;
};

void TestEngineLocation::candidates_beside_program_come_first()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir app;
    QTemporaryDir on_path;
    // The engine on the search path exists from the start, so the first two checks prove that the
    // places beside the program win over it, not merely that they are looked at.
    touch_exe(on_path.filePath(QStringLiteral("ffmpeg")));
    qputenv("PATH", on_path.path().toUtf8());

    touch_exe(app.filePath(QStringLiteral("ffmpeg/bin/ffmpeg")));
    touch_exe(app.filePath(QStringLiteral("ffmpeg/ffmpeg")));
    QCOMPARE(get_ffmpeg_path_in(app.path()), app.filePath(QStringLiteral("ffmpeg/bin/ffmpeg")));

    // Each removal takes away the current winner and uncovers the next place: ffmpeg/bin/ffmpeg,
    // then ffmpeg/ffmpeg, then the search path.
    QFile::remove(app.filePath(QStringLiteral("ffmpeg/bin/ffmpeg")));
    QCOMPARE(get_ffmpeg_path_in(app.path()), app.filePath(QStringLiteral("ffmpeg/ffmpeg")));

    // The folder named ffmpeg is no engine; the search path is asked next.
    QFile::remove(app.filePath(QStringLiteral("ffmpeg/ffmpeg")));
    QCOMPARE(get_ffmpeg_path_in(app.path()), on_path.filePath(QStringLiteral("ffmpeg")));
}

void TestEngineLocation::search_path_first_hit_wins()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir app, first, second;
    touch_exe(first.filePath(QStringLiteral("ffmpeg")));
    touch_exe(second.filePath(QStringLiteral("ffmpeg")));
    // Both folders hold an engine, so only their order in PATH decides. The colon is the Unix
    // separator.
    qputenv("PATH", (first.path() + QLatin1Char(':') + second.path()).toUtf8());
    QCOMPARE(get_ffmpeg_path_in(app.path()), first.filePath(QStringLiteral("ffmpeg")));
}

void TestEngineLocation::nothing_found_is_absent()
{
    QTemporaryDir app, empty;
    // PATH is replaced, not extended, so an ffmpeg installed on the machine cannot be found.
    qputenv("PATH", empty.path().toUtf8());
    QCOMPARE(get_ffmpeg_path_in(app.path()), QString());
}

void TestEngineLocation::health_messages()
{
    SKIP_WITHOUT_SH();
    QTemporaryDir dir;
    QCOMPARE(ffmpeg_health(QString()).message,
             QStringLiteral("没有找到 ffmpeg.exe —— 请确认压缩包已**完整解压**（不要只拖出软件图标）"));

    const QString missing = dir.filePath(QStringLiteral("nope/ffmpeg"));
    EngineHealth h = ffmpeg_health(missing);
    QVERIFY(!h.healthy);
    QCOMPARE(h.message, QStringLiteral("ffmpeg 路径不存在：") + missing);

    // Exit code 0 is not enough: an engine that prints nothing counts as unhealthy, and the
    // message still shows the code 0.
    const QString silent = test_support::write_fake_engine(dir, QStringLiteral("silent"), QStringLiteral("exit 0"));
    h = ffmpeg_health(silent);
    QVERIFY(!h.healthy);
    QCOMPARE(h.message, QStringLiteral("ffmpeg 无法正常运行（返回码 0）—— 多半被杀毒软件拦了，请把整个软件文件夹加入信任区后重试"));

    // The reverse case: output does not make up for a non-zero exit code.
    const QString failing = test_support::write_fake_engine(dir, QStringLiteral("failing"),
        QStringLiteral("echo version; exit 7"));
    QCOMPARE(ffmpeg_health(failing).message,
             QStringLiteral("ffmpeg 无法正常运行（返回码 7）—— 多半被杀毒软件拦了，请把整个软件文件夹加入信任区后重试"));

    // Only the first line counts, cut to 70 characters: "ffmpeg version " is 15, the Chinese part
    // 12, the space 1, which leaves 42 of the digits. The cut must count characters, not UTF-8
    // bytes, of which each Chinese character takes three.
    const QString longline = test_support::write_fake_engine(dir, QStringLiteral("long"),
        QStringLiteral("echo 'ffmpeg version 版本一二三四五六七八九十 0123456789012345678901234567890123456789012345678901234567890123456789'; echo second"));
    h = ffmpeg_health(longline);
    QVERIFY(h.healthy);
    QCOMPARE(h.message, QStringLiteral("ffmpeg version 版本一二三四五六七八九十 012345678901234567890123456789012345678901"));
    QCOMPARE(h.message.size(), 70);

    // exec puts sleep in the shell's place, so ending the engine's process ends the sleeper
    // itself. The limit of 300 ms is far below its 30 s, and running out of time is reported with
    // the wording for an engine that could not start.
    const QString hang = test_support::write_fake_engine(dir, QStringLiteral("hang"), QStringLiteral("exec sleep 30"));
    h = ffmpeg_health(hang, 300);
    QVERIFY(!h.healthy);
    QVERIFY(h.message.startsWith(QStringLiteral("ffmpeg 无法启动：")));
    QVERIFY(h.message.endsWith(QStringLiteral(" —— 多半被杀毒软件拦了，请把整个软件文件夹加入信任区后重试")));

    // A folder in place of the engine cannot start.
    h = ffmpeg_health(dir.path());
    QVERIFY(!h.healthy);
    QVERIFY(h.message.startsWith(QStringLiteral("ffmpeg 无法启动：")));
}

void TestEngineLocation::health_with_real_ffmpeg()
{
    // findExecutable gives an empty string when PATH has no ffmpeg; the next check then fails and
    // prints the health message as the reason.
    const EngineHealth h = ffmpeg_health(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")));
    QVERIFY2(h.healthy, qPrintable(h.message));
    QVERIFY(h.message.startsWith(QStringLiteral("ffmpeg version ")));
    QVERIFY(h.message.size() <= 70);
}

QTEST_GUILESS_MAIN(TestEngineLocation)
#include "test_engine_location.moc"
