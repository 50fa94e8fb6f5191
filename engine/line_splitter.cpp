/*
 * Cuts incoming bytes at LF and CR, carrying the unfinished tail and the fact that the last byte
 * was a CR from one feed() to the next; finish() hands out the tail and resets both.
 */
#include "engine/line_splitter.h"

#include <QString>

QStringList LineSplitter::feed(const QByteArray& chunk)
{
    QStringList lines;
    for (const char c : chunk) {
        if (c == '\n') {
            if (last_was_cr_) {  // second half of a CRLF: the line already ended at the CR
                last_was_cr_ = false;
                continue;
            }
            lines.append(QString::fromUtf8(pending_));
            pending_.clear();
        } else if (c == '\r') {
            lines.append(QString::fromUtf8(pending_));
            pending_.clear();
            // Kept across calls: "a\r" then "\nb" gives "a" once and leaves "b" pending.
            last_was_cr_ = true;
            continue;
        } else {
            pending_.append(c);
        }
        last_was_cr_ = false;
    }
    return lines;
}

QStringList LineSplitter::finish()
{
    QStringList lines;
    if (!pending_.isEmpty())
        lines.append(QString::fromUtf8(pending_));
    pending_.clear();
    last_was_cr_ = false;
    return lines;
}
