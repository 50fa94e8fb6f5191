#pragma once
// The log panel shows one line per entry. A file name may hold line breaks (Linux allows them),
// and they must not split an entry or forge lines of their own.

#include <QString>

// The text with every line break (LF, CR, CRLF, VT, FF, NEL, U+2028, U+2029) shown as "↵".
QString single_line(const QString& text);
