#pragma once
// Splits a byte stream into text lines as it arrives in chunks. LF, CRLF and a lone CR each end
// a line (FFmpeg ends its progress lines with a bare CR); a CRLF split across two chunks ends one
// line, not two. Only complete lines are decoded, so a UTF-8 character is never cut; invalid
// bytes become U+FFFD.

#include <QByteArray>
#include <QStringList>

class LineSplitter {
public:
    // Lines completed by this chunk, in order, without their terminators.
    QStringList feed(const QByteArray& chunk);
    // At the end of the stream: the unterminated last line, if any.
    QStringList finish();

private:
    QByteArray pending_;
    bool last_was_cr_ = false;
};
