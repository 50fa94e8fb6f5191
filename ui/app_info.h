#pragma once
// The program's name and version text, as the window title and the About dialog show them.

#include <QString>

inline const QString APP_NAME = QStringLiteral("澄剪");
inline const QString VERSION = QStringLiteral("v7.1.4 测试版");
