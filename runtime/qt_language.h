#pragma once
// The language of everything Qt draws for a program: its own buttons,
// dialogs, context menus and date and number fields speak Russian whatever
// the machine's locale is. The program's own texts are untouched.
#include <QString>

class QCoreApplication;

namespace rudivi {

// The folder Debian's qt6-translations-l10n fills; "qtbase_ru.qm" in it is
// the one catalogue every program needs.
QString QtTranslationsFolder();

// Makes Russian (Russia) the default locale, loads Qt's Russian catalogues
// (qtbase_ru, and the multimedia and serial-port ones where present) into
// app, and puts above them the few corrections of our own: "ОК" in Cyrillic
// letters, the button texts the catalogue leaves in English, and paper names
// that begin with an English word. False, with *problem saying why, when
// qtbase_ru cannot be loaded: the locale is still Russian and the program
// goes on with Qt's English buttons.
bool InstallRussianLanguage(QCoreApplication& app, QString* problem = nullptr);

} // namespace rudivi
