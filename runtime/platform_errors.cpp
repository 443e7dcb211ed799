/*
 * Turns platform error reports into Russian reasons through one table of errno values and their
 * Russian words. SystemErrorText(int) looks a number up directly. The text overload asks, row by
 * row, whether the given text is any of the platform's wordings of that row's number: glibc's
 * English description, strerror in the process locale, or Qt's QIODevice translation. It answers
 * with the first row that matches. FileErrorText sends a file's error string through the text
 * path, since QFileDevice reports a string rather than a number.
 */
#include "runtime/platform_errors.h"

#include <QCoreApplication>
#include <QFileDevice>

#include <cerrno>
#include <cstring>

namespace rudivi {

namespace {

struct TErrorWords {
    int error;
    const char* russian;
};

// Linux gives some numbers two names (EWOULDBLOCK is EAGAIN, ENOTSUP is
// EOPNOTSUPP): each number stands here once.
constexpr TErrorWords kErrors[] = {
    // network
    {ECONNREFUSED, "соединение отклонено"},
    {EHOSTUNREACH, "сервер не найден"},
    {ETIMEDOUT, "истекло время ожидания"},
    {ENETUNREACH, "сеть недоступна"},
    {ENETDOWN, "сеть не работает"},
    {EHOSTDOWN, "сервер выключен"},
    {ECONNRESET, "соединение разорвано другой стороной"},
    {ECONNABORTED, "соединение прервано"},
    {ENETRESET, "соединение сброшено сетью"},
    {ENOTCONN, "нет соединения"},
    {EISCONN, "соединение уже установлено"},
    {ESHUTDOWN, "соединение закрыто"},
    {EPIPE, "канал связи разорван"},
    {EADDRINUSE, "адрес уже используется"},
    {EADDRNOTAVAIL, "адрес недоступен"},
    {EAFNOSUPPORT, "семейство адресов не поддерживается"},
    {EPROTONOSUPPORT, "протокол не поддерживается"},
    {EPROTO, "ошибка протокола"},
    {EMSGSIZE, "сообщение слишком длинное"},
    {ENOBUFS, "нет места в буфере"},
    {ENOTSOCK, "это не сокет"},
    {EDESTADDRREQ, "не указан адрес назначения"},
    {EALREADY, "операция уже выполняется"},
    {EINPROGRESS, "операция выполняется"},
    // files and devices
    {ENOENT, "файл или папка не найдены"},
    {EACCES, "доступ запрещен"},
    {EPERM, "операция не разрешена"},
    {EEXIST, "файл уже существует"},
    {ENOTDIR, "это не папка"},
    {EISDIR, "это папка"},
    {ENOTEMPTY, "папка не пуста"},
    {ENOSPC, "на устройстве нет места"},
    {EDQUOT, "превышена дисковая квота"},
    {EROFS, "файловая система только для чтения"},
    {EIO, "ошибка ввода-вывода"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {ELOOP, "слишком много символьных ссылок"},
    {EXDEV, "ссылка между разными устройствами"},
    {EMLINK, "слишком много ссылок"},
    {EFBIG, "файл слишком велик"},
    {ETXTBSY, "файл программы занят"},
    {EBUSY, "устройство или ресурс заняты"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "в системе открыто слишком много файлов"},
    {EBADF, "неверный дескриптор файла"},
    {ESPIPE, "недопустимое смещение"},
    {ENODEV, "устройство не найдено"},
    {ENXIO, "нет такого устройства или адреса"},
    {ENOTTY, "устройство не поддерживает эту операцию"},
    {ENOMEDIUM, "носитель не найден"},
    {ENOLCK, "блокировки недоступны"},
    {EDEADLK, "взаимная блокировка"},
    // processes and everything else
    {ESRCH, "процесс не найден"},
    {ECHILD, "нет дочерних процессов"},
    {ENOEXEC, "файл не является программой"},
    {E2BIG, "слишком длинный список аргументов"},
    {EINTR, "прервано сигналом"},
    {EAGAIN, "ресурс временно недоступен"},
    {ENOMEM, "недостаточно памяти"},
    {EFAULT, "неверный адрес"},
    {EINVAL, "недопустимый аргумент"},
    {ERANGE, "результат вне допустимого диапазона"},
    {EOVERFLOW, "значение слишком велико"},
    {EILSEQ, "недопустимая последовательность байтов"},
    {ENOSYS, "функция не реализована"},
    {EOPNOTSUPP, "операция не поддерживается"},
    {ECANCELED, "операция отменена"},
    {ENODATA, "нет данных"},
    {ETIME, "истекло время таймера"},
};

// strerror's words for error in the language the process runs in.
QString LocalWords(int error)
{
    // glibc's GNU strerror_r returns a pointer to the text, which may be the buffer or a static
    // string. That is why its result, not buffer, is read.
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

// Whether text is one of the ways the platform or Qt words error.
bool Names(const QString& text, int error)
{
    // strerrordesc_np gives glibc's English description whatever the locale, and null for a number
    // it does not know, so such a number matches no text.
    const char* english = strerrordesc_np(error);
    if (!english)
        return false;
    // Surrounding whitespace is dropped and case is ignored, so " connection refused\n" still
    // matches ECONNREFUSED.
    const QString words = text.trimmed();
    // The Qt wording is tried only while a QCoreApplication exists, because translate is asked
    // under the QIODevice context.
    return words.compare(QLatin1String(english), Qt::CaseInsensitive) == 0
           || words.compare(LocalWords(error), Qt::CaseInsensitive) == 0
           || (QCoreApplication::instance()
               && words.compare(QCoreApplication::translate("QIODevice", english), Qt::CaseInsensitive) == 0);
}

} // namespace

QString SystemErrorText(int error)
{
    // 0 means no error, so the reason is empty rather than a row of the table.
    if (error == 0)
        return QString();
    for (const TErrorWords& e : kErrors)
        if (e.error == error)
            return QString::fromUtf8(e.russian);
    // A number outside the table, say 9999, gives "системная ошибка 9999".
    return QStringLiteral("системная ошибка ") + QString::number(error);
}

QString SystemErrorText(const QString& platformText)
{
    // Rows are tried in table order and the first match wins. Each row costs up to three
    // comparisons, each against a freshly formatted wording.
    for (const TErrorWords& e : kErrors)
        if (Names(platformText, e.error))
            return QString::fromUtf8(e.russian);
    // Text that names no row, such as a message Qt composed itself, is passed on unchanged.
    return platformText;
}

QString FileErrorText(const QFileDevice& file) { return SystemErrorText(file.errorString()); }

} // namespace rudivi
