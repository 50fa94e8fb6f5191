#pragma once
// Qt's own texts (the buttons of message boxes, the file dialogs) in Simplified Chinese, like
// the rest of the window. The translation is Qt's qtbase_zh_CN.qm, or the qt_zh_CN.qm that
// windeployqt makes of it, looked for in the "translations" folder beside the program (where
// windeployqt puts it on Windows), then among Qt's installed translations (Debian: the package
// qt6-translations-l10n).

class QCoreApplication;

// Installs the translation on the application; false when it was found nowhere, in which case
// Qt's texts stay English.
bool install_qt_translation(QCoreApplication& app);
