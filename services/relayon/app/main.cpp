// Relayon: the heartbeat service. A tray program without a window; the Server
// starts it, watches its heartbeat in VotingExchange and closes it.
#include "services/relayon/app/form_main.h"

int main(int argc, char** argv)
{
    return rudivi::services::RunTrayService<rudivi::relayon::TformMain>(argc, argv, rudivi::TProgram::Relayon);
}
