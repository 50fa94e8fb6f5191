#pragma once
// Qt's own texts (the buttons of message boxes, the file dialogs) in Simplified Chinese, like
// the rest of the window. The translation is Qt's qtbase_zh_CN.qm: on Windows it is deployed in
// the "translations" folder beside the program (windeployqt puts it there); elsewhere it comes
// from Qt's installed translations (Debian: the package qt6-translations-l10n).

class QCoreApplication;

// Installs the translation on the application; false when it was found nowhere, in which case
// Qt's texts stay English.
bool install_qt_translation(QCoreApplication& app);
