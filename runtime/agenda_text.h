// Agenda texts as the programs read them: the lists of an agenda, the
// templates and the meeting titles, whether from an archive file (its bytes)
// or from the Server's file store (the text the Server made of the stored
// bytes, two bytes a character, low byte first). Every reader of these texts
// goes through here, so that they all read the same items from the same
// bytes.
//
// A text whose bytes are plainly in another encoding is read in that
// encoding (and the log is told); one that reads as no text at all, or whose
// bytes were cut, is refused with the reason. Items and lines have bounds:
// what passes them is cut, and the cut is noted for the log.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace rudivi {

// An item longer than this many characters is cut to it.
inline constexpr qsizetype kMaxAgendaLineLength = 4000;
// The items of a list after this many are dropped.
inline constexpr qsizetype kMaxAgendaItems = 2000;

struct TAgendaText {
    QStringList items;
    // Why the text was not read (a message for the person); empty when read.
    QString refusal;
    // What the log should hear: another encoding read, items or lines cut.
    QStringList notes;

    bool Refused() const { return !refusal.isEmpty(); }
};

// An archive file or a local template file: read in the encoding its
// byte-order signature names (UTF-16LE, UTF-16BE, UTF-8); without one as
// Windows-1251, unless the bytes plainly are UTF-8 or UTF-16. A UTF-16 file
// with an odd number of bytes, malformed UTF-8 after its signature, and
// bytes that read as no text are refused. `name` names the file in messages.
TAgendaText ReadAgendaFile(const QString& name, QByteArrayView bytes);

// A text fetched from the Server's file store ("LOADTEXT"). The store keeps
// UTF-16LE without a signature; a stored signature (UTF-16LE, UTF-16BE or
// UTF-8) is read by it, and bytes that are plainly UTF-8 or Windows-1251 are
// read as such. What reads as none of them (bytes shifted by an odd byte,
// UTF-16BE without its signature, which reads alike, a UTF-8 text cut
// inside a character, binary data) is refused. `name` is the file-store
// name, for messages.
TAgendaText ReadStoredAgendaText(const QString& name, const QString& text);

} // namespace rudivi
