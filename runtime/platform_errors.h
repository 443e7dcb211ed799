#pragma once
// The one place where an error of the platform becomes words a person reads:
// an error number, or a text the platform or Qt gave in English, turned into
// a Russian reason ("соединение отклонено", "истекло время ожидания") that a
// program puts after its own message.
#include <QString>

class QFileDevice;

namespace rudivi {

// The Russian reason for an errno value; "системная ошибка N" for one the
// table does not know. 0 gives the empty text.
QString SystemErrorText(int error);

// A text the platform gave for an error (strerror's words, in English or in
// the machine's language, or Qt's own translation of them) as the Russian
// reason of the same error; any other text is returned as it is.
QString SystemErrorText(const QString& platformText);

// The reason a file's last operation failed, in Russian.
QString FileErrorText(const QFileDevice& file);

} // namespace rudivi
