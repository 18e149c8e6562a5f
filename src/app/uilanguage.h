#pragma once

class QCoreApplication;

// The language of the standard parts that Qt draws (message-box buttons, file
// and folder pickers, context menus). Every text of the program is Japanese, so
// these read Japanese too, whatever the desktop's locale: a box that asks to
// click 'はい' shows a button that says so.
namespace uilanguage
{

// Loads Qt's own Japanese translation (Debian: qt6-translations-l10n) into the
// application. Without it the standard parts stay English, and one line on
// standard error says what is missing. Called once, at start.
void install(QCoreApplication &app);

} // namespace uilanguage
