#pragma once
// The console simulator's script: one command a line, so that a test or a
// person can drive a hall from a file or the command line.
//   set CONSOLES field=value ...   card mode for against abstain vote lamp
//                                  spare counter tag (numbers; 0x.. for hex)
//   send CONSOLES [times]          send the status (the counter counts up)
//   raw CONSOLE HEXBYTES           send any bytes ("-" for an empty datagram)
//   rate CONSOLES INTERVAL_MS DURATION_MS
//   deputies CONSOLES DURATION_MS [delay=MIN-MAX] [silent=PERCENT]
//            [courier=MS] [every=MS] [seed=N] [secret=FILE blank=CARD]
//            [arrivals=FILE]
//                                  the consoles send their status every MS
//                                  (300) and follow Padmux's commands as the
//                                  deputies at them would (deputies.h) for
//                                  DURATION_MS, 0: until the program ends;
//                                  keys MIN..MAX ms after "Vote" (700-5000),
//                                  PERCENT press none (8), a courier call in
//                                  the hall every MS on average (0: none);
//                                  while FILE exists a vote is secret: the
//                                  deputies vote with blank cards from CARD on;
//                                  with arrivals=FILE a seat is empty until
//                                  its card is in FILE (the cards of those
//                                  who passed the entrance desk)
//   wait MS
//   # a comment
// CONSOLES is "all", a number, a range "a-b" or a list of them "0,3,10-12".
#include <string>
#include <vector>

#include "testing/consolesim/console_sim.h"

namespace rudivi::testing {

// Consoles named by a CONSOLES word; empty when the word is not one.
std::vector<int> ParseConsoles(const std::string& word);

// Runs one script line; false with `error` set when the line is not valid.
bool RunScriptLine(TConsoleSim& sim, const std::string& line, std::string& error);

// A received datagram as one printable line: "console text", "*" for the
// broadcast port, bytes outside 0x20..0x7E as \xHH.
std::string DescribeDatagram(const TReceivedDatagram& datagram);

} // namespace rudivi::testing
