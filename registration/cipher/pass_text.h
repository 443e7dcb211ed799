#pragma once
// The guest pass text that Invite enciphers and Guest reads back at the door:
// seven fields (start date, end date, surname, first name, patronymic,
// organisation, document) separated by TAB, line feed, ":" or ";", the dates
// as "dd.mm.yyyy" when Invite writes them (Guest shows whatever they read). Its hexadecimal form and the scanner's CR LF must fit the
// door's 256-byte line.
#include <QDate>
#include <QString>

namespace rudivi::registration {

// The most UTF-8 bytes of a pass text that the door's scanner line holds.
inline constexpr qsizetype kMaxPassBytes = 127;
inline constexpr int kPassFieldCount = 7;
inline constexpr char kPassNotReadText[] = "Пропуск не прочитан";

// The seven fields of a pass, in the order of the pass text.
struct TGuestPass {
    QString dateBegin;
    QString dateEnd;
    QString surname;
    QString name;
    QString secondName;
    QString organization;
    QString document;
    friend bool operator==(const TGuestPass&, const TGuestPass&) = default;
};

// The fields' names as the clerk knows them, in pass order.
QString PassFieldName(int index);

// Seven CutFirstItem on the deciphered text: missing fields stay empty,
// fields after the seventh are ignored.
TGuestPass ReadPassFields(QString plain);

// A pass date, "dd.mm.yyyy"; invalid when the text is none.
QDate PassDate(const QString& text);

// Whether a text deciphered at all: something, and text alone (no character
// a wrong key makes: broken UTF-8, control characters other than TAB and line
// feed, double quotes). Guest shows any such text as a pass, its missing
// fields empty and its dates as they are. Empty when it did; otherwise why not.
QString DecipheredTextProblem(const QString& plain);

// Whether a text is a pass as Invite writes it: it deciphered, holds seven
// fields and two valid dates. Empty when it is; otherwise why not.
QString PassTextProblem(const QString& plain);

} // namespace rudivi::registration
