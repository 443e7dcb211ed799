#pragma once
// Whether the text a template passes to `Crypt` is a pass the door can read
// back as the guest's: the seven fields that Guest cuts must be the fields
// the text was made of, the two dates valid, and the whole text at most 127
// UTF-8 bytes (its digits and the scanner's CR LF fill the door's 256-byte
// line). When it is not, the refusal tells the clerk what to change.
#include "registration/invite/invite_db.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rudivi::invite {

// How many characters to cut from the end of each of the seven fields
// (never the dates) so that a text of textBytes UTF-8 bytes fits: the
// longest field loses one character at a time.
QList<int> PassShortening(const QStringList& fields, qsizetype textBytes);

// Empty when Guest reads the text back field for field; otherwise the
// reason. With the guest at hand, a field holding a separator (TAB, a line
// break, ":" or ";"), a double quote or a blank at its end is named; a text
// too long names the fields to shorten (the longest first, cut from their
// ends) and by how many characters.
QString PassRefusal(const QString& text, const TGuestRecord* guest);

} // namespace rudivi::invite
