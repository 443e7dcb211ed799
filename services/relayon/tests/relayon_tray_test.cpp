// The real Relayon in the tray of a user's desktop: a right click on its icon
// opens the menu at the mouse with its items.
#include "services/padmux/tests/tray_desktop.h"

TEST(RelayonTray, ARightClickOnTheIconOpensTheMenuAtTheMouseOverTheActiveWindow)
{
    rudivi::testing::tray::RightClickTheIcon(
        QStringLiteral(RUDIVI_RELAYON_PROGRAM), QStringLiteral("Relayon"),
        {QStringLiteral("Relayon"), QStringLiteral("О программе"), QStringLiteral("Остановить")});
}
