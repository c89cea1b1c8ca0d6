#pragma once
// Qt's own texts in Chinese: the buttons of message boxes (确定, 取消, 是, 否), file dialogs,
// context menus of line edits. Installed before the first window, message box included.

class QCoreApplication;

namespace vui {

// Loads Qt's Chinese translation (qtbase_zh_CN) into the application; false when it is not
// installed on this machine (the set-up installs it with the package qt6-translations-l10n).
bool installQtChinese(QCoreApplication &app);

} // namespace vui
