#pragma once
// The central unit double's script: one command a line, from a file, the
// command line or a test.
//   reply FNID err=N [body=HEX]   replies to FNID carry this error (and body)
//   noreply FNID                  no reply to FNID
//   default FNID                  FNID answered from the state again
//   event FNID [type=T] [err=N] [body=HEX]   a message the unit sends unasked
//                                 (type 4 unless given)
//   flood FNID [type=T] [err=N] [body=HEX]   that message again and again, as
//                                 fast as the Mixer reads (type 4 unless given)
//   flood off                     ends the flood
//   alive [extra=N] [every=MS]    the unit's own 17520 traffic, once or every MS
//   raw HEX                       any bytes
//   split N[,N...]                the next write goes out in pieces of N bytes
//   merge N                       the next N messages go out in one write
//   silence on|off                nothing goes out (keep-alives included)
//   report on|off                 the unit tells every change a call makes
//                                 as its own message (unit_sim.h)
//   request MIC                   a deputy at MIC asks for the floor
//   close | reset                 ends the connection (orderly or by reset)
//   refuse on|off                 refuses connections (nothing listens)
//   wait MS
//   on FNID LINE                  runs LINE after every call of FNID
//   state connected=M:K,... on=M,... requests=M,... notebook=M:0|1,...
//         mode=N active=N max=N version=TEXT
//   # a comment
// HEX is bytes without blanks ("0c00ff"); "-" is no bytes.
#include <string>

#include "testing/unitsim/unit_sim.h"

namespace rudivi::testing {

// Bytes from HEX; false when the text is not an even run of hex digits.
bool ParseHex(const std::string& text, TBytes& bytes);
std::string ToHex(const TBytes& bytes);

// Runs one script line; false with `error` set when the line is not valid.
bool RunUnitScriptLine(TUnitSim& sim, const std::string& line, std::string& error);

// A received call as one line: "keepalive" or "call FNID PARAMS-HEX", with
// " malformed" when it was not well formed.
std::string DescribeCall(const TUnitCall& call);

} // namespace rudivi::testing
