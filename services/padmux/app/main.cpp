// Padmux: the console exchange service. A tray program without a window; the
// Server starts it, watches its heartbeat in VotingPanels and closes it.
#include "services/padmux/app/form_main.h"

int main(int argc, char** argv)
{
    return rudivi::services::RunTrayService<rudivi::padmux::TformMain>(argc, argv, rudivi::TProgram::Padmux);
}
