#include "cli/console.h"

#include "batch/log_text.h"

#include <QMutexLocker>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

void write(FILE* f, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::fflush(f);
}

}  // namespace

Console::Console()
{
#ifdef Q_OS_WIN
    // The texts are UTF-8, and so is what the console shows.
    SetConsoleOutputCP(CP_UTF8);
    tty_ = _isatty(_fileno(stderr)) != 0;
#else
    tty_ = isatty(fileno(stderr)) != 0;
#endif
}

void Console::log(const QString& line)
{
    QMutexLocker lock(&mutex_);
    clear_progress_locked();
    write(stdout, single_line(line) + QLatin1Char('\n'));
    draw_progress_locked();
}

void Console::text(const QString& text)
{
    QMutexLocker lock(&mutex_);
    write(stdout, text);
}

void Console::error(const QString& line)
{
    QMutexLocker lock(&mutex_);
    clear_progress_locked();
    write(stderr, single_line(line) + QLatin1Char('\n'));
    draw_progress_locked();
}

void Console::progress(int percent, int done, int total)
{
    QMutexLocker lock(&mutex_);
    const QString text = QStringLiteral("进度 ") + QString::number(percent) + QStringLiteral("%  ")
                         + QString::number(done) + QLatin1Char('/') + QString::number(total);
    if (tty_) {
        if (text == progress_)
            return;
        clear_progress_locked();
        progress_ = text;
        draw_progress_locked();
        return;
    }
    // Not a terminal: a plain line at each tenth and at each finished file.
    const int step = percent / 10;
    if (step == last_step_ && done == last_done_)
        return;
    last_step_ = step;
    last_done_ = done;
    write(stderr, text + QLatin1Char('\n'));
}

void Console::end_progress()
{
    QMutexLocker lock(&mutex_);
    clear_progress_locked();
    progress_.clear();
}

void Console::clear_progress_locked()
{
    if (!tty_ || drawn_width_ == 0)
        return;
    // Back to the line's start, blanks over the old text, and back again.
    write(stderr, QLatin1Char('\r') + QString(drawn_width_, QLatin1Char(' ')) + QLatin1Char('\r'));
    drawn_width_ = 0;
}

void Console::draw_progress_locked()
{
    if (!tty_ || progress_.isEmpty())
        return;
    write(stderr, progress_);
    drawn_width_ = static_cast<int>(progress_.size()) + 2;  // "进度" is two columns wider
}
