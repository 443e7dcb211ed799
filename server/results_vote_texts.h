// The text of a seat's vote code as the protocol file prints it.
#pragma once

#include <QString>

namespace rudivi::server {

// "отсутствует" .. "ВОЗДЕРЖАЛСЯ" for codes 0 to 6; empty for any other code.
QString ResultVoteText(int code);

} // namespace rudivi::server
