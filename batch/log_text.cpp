/*
 * Makes a text fit one log line, looking for a break first and building a new string only when
 * there is one.
 */
#include "batch/log_text.h"

#include <algorithm>

namespace {

bool is_line_break(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString single_line(const QString& text)
{
    const auto has_break = std::any_of(text.cbegin(), text.cend(), is_line_break);
    if (!has_break)
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!is_line_break(c)) {
            out += c;
            continue;
        }
        // The mark is added before a following LF is skipped: "a\r\nb" becomes "a↵b", while
        // "a\n\rb" gets two marks.
        out += QChar(0x21B5);
        // CRLF is one break.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
    }
    return out;
}
