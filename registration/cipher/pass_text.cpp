/*
 * Splits and checks deciphered pass texts. ReadPassFields cuts the seven fields off the front with
 * CutFirstItem. PassTextProblem adds a separator count and date checks on top of
 * DecipheredTextProblem's character checks.
 */
#include "registration/cipher/pass_text.h"

#include "runtime/myfuncs.h"
#include "runtime/str_utils.h"

#include <QStringList>

#include <algorithm>

namespace rudivi::registration {

namespace {

bool IsSeparator(QChar c)
{
    return kTextItemSeparators.contains(c);
}

} // namespace

QString PassFieldName(int index)
{
    static const QStringList names = {QStringLiteral("Дата начала"), QStringLiteral("Дата окончания"),
                                      QStringLiteral("Фамилия"),     QStringLiteral("Имя"),
                                      QStringLiteral("Отчество"),    QStringLiteral("Организация"),
                                      QStringLiteral("Документ")};
    // value() returns an empty string for an index outside 0..6.
    return names.value(index);
}

TGuestPass ReadPassFields(QString plain)
{
    TGuestPass pass;
    for (QString* field : {&pass.dateBegin, &pass.dateEnd, &pass.surname, &pass.name, &pass.secondName,
                           &pass.organization, &pass.document})
        *field = CutFirstItem(plain);
    return pass;
}

QDate PassDate(const QString& text)
{
    // An empty text or a text in another format gives an invalid QDate.
    return QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}

QString DecipheredTextProblem(const QString& plain)
{
    const QString text = TrimRight(plain);
    if (text.isEmpty())
        return QStringLiteral("текст пуст");
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter)
            return QStringLiteral("текст не в UTF-8");
        // TAB, line feed and the other separators may appear. Any other code below space, and
        // every double quote, marks the text as not deciphered.
        if (c == u'"' || (c.unicode() < u' ' && !IsSeparator(c)))
            return QStringLiteral("в тексте посторонние знаки");
    }
    return {};
}

QString PassTextProblem(const QString& plain)
{
    if (QString problem = DecipheredTextProblem(plain); !problem.isEmpty())
        return problem;
    const QString text = TrimRight(plain);
    // Seven fields need six separators; "a;b;c;d;e;f;g", for example, has exactly six.
    if (std::count_if(text.begin(), text.end(), IsSeparator) < kPassFieldCount - 1)
        return QStringLiteral("в тексте нет семи полей");
    // Fields are cut from the untrimmed text. Only the two dates are checked, so the other fields
    // may be empty.
    const TGuestPass pass = ReadPassFields(plain);
    if (!PassDate(pass.dateBegin).isValid() || !PassDate(pass.dateEnd).isValid())
        return QStringLiteral("даты пропуска не читаются");
    return {};
}

} // namespace rudivi::registration
