#include "split/piece_names.h"


#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Linux and macOS allow 255 bytes in a name, Windows 255 UTF-16 units, which UTF-8 never has
// fewer of: a name of at most 254 bytes fits everywhere.
constexpr qsizetype NAME_BYTES_MAX = 254;

QChar full_width(QChar c)
{
    switch (c.unicode()) {
    case u'<': return QChar(0xFF1C);
    case u'>': return QChar(0xFF1E);
    case u':': return QChar(0xFF1A);
    case u'"': return QChar(0xFF02);
    case u'/': return QChar(0xFF0F);
    case u'\\': return QChar(0xFF3C);
    case u'|': return QChar(0xFF5C);
    case u'?': return QChar(0xFF1F);
    case u'*': return QChar(0xFF0A);
    default: return c;
    }
}

QString without_trailing_spaces_and_dots(QString s)
{
    while (!s.isEmpty() && (s.back().isSpace() || s.back() == QLatin1Char('.')))
        s.chop(1);
    return s;
}

qsizetype utf8_bytes(QStringView s)
{
    return s.toUtf8().size();
}

// The longest start of s, ending between two characters as a reader sees them (so a flag or an
// accented letter made of several code points stays whole), of at most max_bytes in UTF-8.
QString cut_to_bytes(const QString& s, qsizetype max_bytes)
{
    QTextBoundaryFinder bounds(QTextBoundaryFinder::Grapheme, s);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype at = bounds.toNextBoundary(); at > 0; at = bounds.toNextBoundary()) {
        bytes += utf8_bytes(QStringView(s).mid(kept, at - kept));
        if (bytes > max_bytes)
            break;
        kept = at;
    }
    return s.left(kept);
}

QString position_text(qsizetype n, int width)
{
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

}  // namespace

QString part_file_name(const QString& stem, const QString& ext, int n)
{
    const QString base = stem + QStringLiteral("_part") + position_text(n, 3);
    return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

QString clean_piece_label(const QString& label)
{
    QString out;
    out.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        const QChar c = label.at(i);
        if (c.isHighSurrogate() && i + 1 < label.size() && label.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, label.at(i + 1));
            if (QChar::category(code) != QChar::Other_Control)
                out.append(label.mid(i, 2));
            ++i;
        } else if (!c.isSurrogate() && c.category() != QChar::Other_Control) {
            out += full_width(c);
        }
    }
    const qsizetype lead = std::find_if_not(out.cbegin(), out.cend(), [](QChar c) { return c.isSpace(); })
                           - out.cbegin();
    return without_trailing_spaces_and_dots(out.mid(lead));
}

QStringList list_piece_names(const QString& stem, const QString& ext, const QStringList& labels)
{
    // Enough digits for the last position, at least two, so that the names sort in order.
    const int width = std::max<int>(2, QString::number(labels.size()).size());
    const QString dot_ext = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    QHash<QString, int> times_seen;
    QStringList names;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const qsizetype n = i + 1;
        const QString label = clean_piece_label(labels.at(i));
        if (label.isEmpty()) {
            names << part_file_name(stem, ext, n);
            continue;
        }
        const int seen = ++times_seen[label.toCaseFolded()];
        const QString head = stem + QLatin1Char('_') + position_text(n, width) + QLatin1Char(' ');
        const QString tail =
            (seen > 1 ? QStringLiteral(" (") + QString::number(seen) + QLatin1Char(')') : QString()) + dot_ext;
        const qsizetype room = NAME_BYTES_MAX - utf8_bytes(head) - utf8_bytes(tail);
        const QString fitted = room > 0 ? without_trailing_spaces_and_dots(cut_to_bytes(label, room)) : QString();
        names << (fitted.isEmpty() ? part_file_name(stem, ext, n) : head + fitted + tail);
    }
    return names;
}
