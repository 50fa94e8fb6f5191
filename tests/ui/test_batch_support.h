#pragma once
// Shared by the batch tests of the window: fixture media copied where the pieces may land, the
// log as lines, and a watch on Qt's warnings about threads and processes destroyed while running.

#include "tests/support/test_support.h"
#include "ui/main_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace batch_support {

inline QString real_ffmpeg()
{
    return QStandardPaths::findExecutable("ffmpeg");
}

// Copies a fixture file to dir/rel (folders made as needed) and returns the new path.
inline QString copy_media(const QTemporaryDir& dir, const QString& fixture, const QString& rel)
{
    const QString dest = QDir(dir.path()).filePath(rel);
    QDir().mkpath(QFileInfo(dest).path());
    QFile::remove(dest);
    if (!QFile::copy(test_support::media(fixture), dest))
        return {};
    return dest;
}

inline QStringList log_lines(const MainWindow& w)
{
    return w.log->toPlainText().split('\n');
}

// The names of the files in a folder, sorted.
inline QStringList files_in(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The batch is over once the log holds its end line and the start button is back.
inline bool batch_over(const MainWindow& w)
{
    return w.start_btn->isEnabled() && w.log->toPlainText().contains("任务结束：");
}

// Collects Qt's complaints about a thread or a process that was destroyed while still running;
// anything else goes to the previous handler.
class DestroyedWhileRunningWatch {
public:
    DestroyedWhileRunningWatch() { previous() = qInstallMessageHandler(&handler); }
    ~DestroyedWhileRunningWatch() { qInstallMessageHandler(previous()); }
    static QStringList seen()
    {
        QMutexLocker lock(&mutex());
        return messages();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
    {
        if (msg.contains("QThread: Destroyed") || msg.contains("QProcess: Destroyed")) {
            QMutexLocker lock(&mutex());
            messages() << msg;
        }
        if (previous())
            previous()(type, ctx, msg);
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& messages()
    {
        static QStringList m;
        return m;
    }
};

}  // namespace batch_support
