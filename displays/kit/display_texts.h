#pragma once
// The texts the displays take from pushes. Unlike the vocabulary's setters,
// which take text from edit boxes and remove every break, a pushed text keeps
// a lone line feed: the Server turns the agenda's break mark into one.
#include "link/message.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace rudivi::displays {

// Trimmed, with every CR LF pair removed; a lone CR or LF stays.
QString TrimPushedText(QStringView text);
// The first blank becomes a line feed (a speaker's surname on a line of its
// own); a text without a blank comes back unchanged.
QString FirstBlankToLineFeed(QStringView text);
// Item n (from 1) of a caption whose lines are joined by line feeds; empty
// past the last line.
QString CaptionLine(QStringView caption, int n);

} // namespace rudivi::displays

namespace rudivi::displays {

// The meeting title from the values of "SESSION" [number, extraordinary,
// continuation, test]: "Внеочередное заседание ..." or the number, "-е " and
// "заседание ..."; " (продолжение)" on continuation; "ТЕСТ " in front when
// the test flag is set and showTest (the programs' start does not show it).
QString MeetingTitle(const link::TArrayOfVariant& session, bool showTest = true);

} // namespace rudivi::displays
