// The real Padmux in the tray of a user's desktop: a right click on its icon
// opens the menu at the mouse with its items.
#include "services/padmux/tests/tray_desktop.h"

TEST(PadmuxTray, ARightClickOnTheIconOpensTheMenuAtTheMouseOverTheActiveWindow)
{
    rudivi::testing::tray::RightClickTheIcon(
        QStringLiteral(RUDIVI_PADMUX_PROGRAM), QStringLiteral("Padmux"),
        {QStringLiteral("Открыто портов: 144"), QStringLiteral("Broadcast:"), QStringLiteral("Найдено"),
         QStringLiteral("С картами"), QStringLiteral("Потеряно"), QStringLiteral("О программе"),
         QStringLiteral("Остановить")});
}
