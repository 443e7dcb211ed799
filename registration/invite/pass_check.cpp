/*
 * Decides whether the text a template hands to Crypt would come back at the door as the same seven
 * pass fields, within kMaxPassBytes UTF-8 bytes, and otherwise builds the reason shown to the
 * clerk. PassRefusal splits the text at every separator itself and compares that split with
 * registration::ReadPassFields and PassTextProblem. On a mismatch it names guest fields holding
 * troublesome characters first, then unreadable dates, then the template. Only a text whose fields
 * agree but which is too long reaches PassShortening, whose per-field cuts Shortening puts into
 * words with plural-aware counts.
 */
#include "registration/invite/pass_check.h"

#include "registration/cipher/pass_text.h"
#include "runtime/myfuncs.h"
#include "runtime/str_utils.h"

#include <QList>
#include <QStringList>

#include <array>

namespace rudivi::invite {

namespace {

using registration::kMaxPassBytes;
using registration::kPassFieldCount;
using registration::PassFieldName;

// Indices 0 and 1 are the two dates. PassShortening starts every scan here, so the dates' cut
// always stays 0.
constexpr int kFirstTextField = 2; // the dates come first and cannot be shortened

// Gives a count followed by the noun form that PluralText picks for n from the three forms given.
QString Characters(long long n)
{
    return QString::number(n) + QLatin1Char(' ') +
           PluralText(n, {QStringLiteral("знак"), QStringLiteral("знака"), QStringLiteral("знаков")});
}

// The same as Characters for bytes. The first and third forms are the same word.
QString Bytes(long long n)
{
    return QString::number(n) + QLatin1Char(' ') +
           PluralText(n, {QStringLiteral("байт"), QStringLiteral("байта"), QStringLiteral("байт")});
}

// The text cut at every separator, as it was put together.
QStringList SplitFields(const QString& text)
{
    // Starts with one empty field, so a text with no separator gives one field and an empty text
    // gives one empty field. Every separator opens a new field, so two in a row leave an empty
    // field between them, and a trailing separator leaves an empty last field.
    QStringList fields(1);
    for (const QChar c : text) {
        if (kTextItemSeparators.contains(c))
            fields.append(QString());
        else
            fields.last().append(c);
    }
    return fields;
}

// Same order as the pass text, dates first, so it compares element by element with SplitFields'
// result.
QStringList AsList(const registration::TGuestPass& pass)
{
    return {pass.dateBegin, pass.dateEnd, pass.surname, pass.name, pass.secondName, pass.organization,
            pass.document};
}

// What in one guest field the door would read differently; a blank at the
// end matters only where a separator follows.
QString FieldTrouble(const QString& value, bool last)
{
    // The first offending character decides the answer. Line breaks and TAB are tested before the
    // general below-space test, so they get their own names.
    for (const QChar c : value) {
        if (c == u'\n' || c == u'\r')
            return QStringLiteral("перевод строки");
        if (c == u'\t')
            return QStringLiteral("табуляция");
        if (c == u':' || c == u';' || c == u'"')
            return QStringLiteral("знак «%1»").arg(c);
        if (c.unicode() < u' ')
            return QStringLiteral("управляющий знак");
    }
    // A blank at the end is reported only for fields other than the last.
    if (!last && value.endsWith(QLatin1Char(' ')))
        return QStringLiteral("пробел в конце");
    return {};
}

QString GuestFieldsTrouble(const TGuestRecord& guest)
{
    // The numbers are the fields' positions in the pass, used for PassFieldName and to spot the
    // last field. The guest's dates are not checked here.
    const std::array<std::pair<int, const QString*>, 5> fields = {{{2, &guest.surname},
                                                                  {3, &guest.name},
                                                                  {4, &guest.secondName},
                                                                  {5, &guest.organization},
                                                                  {6, &guest.document}}};
    QStringList troubles;
    for (const auto& [index, value] : fields)
        if (const QString trouble = FieldTrouble(*value, index == kPassFieldCount - 1); !trouble.isEmpty())
            troubles.append(QStringLiteral("в поле «%1» %2").arg(PassFieldName(index), trouble));
    if (troubles.isEmpty())
        return {};
    // Every troubled field goes into one message, for example a quote in the organisation and a
    // line break in the document together.
    return QStringLiteral("у входа поля пропуска будут прочитаны неверно: ") + troubles.join(QStringLiteral(", ")) +
           QStringLiteral(". Уберите эти знаки");
}

QString Shortening(const QStringList& fields, qsizetype bytes)
{
    const QList<int> cut = PassShortening(fields, bytes);
    QStringList parts;
    // Only fields with something to cut are listed, in field order.
    for (int i = 0; i < cut.size(); ++i)
        if (cut[i] > 0)
            parts.append(QStringLiteral("«%1» на %2").arg(PassFieldName(i), Characters(cut[i])));
    // The second arg call fills %3, the lowest marker left after the first call filled %1 and %2.
    return QStringLiteral("текст пропуска занимает %1, а сканер у входа читает не более %2. Сократите %3")
        .arg(Bytes(bytes), Bytes(kMaxPassBytes))
        .arg(parts.join(QStringLiteral(", ")));
}

} // namespace

// Each round picks the text field with the most UTF-8 bytes. On a tie the lower index wins,
// because the comparison is strict. It drops that field's last character and takes the character's
// size off the running total, until the total is at most kMaxPassBytes. Example: a 130-byte text
// whose longest field is Cyrillic loses 2 bytes per letter, going 130, 128, 126, so that field's
// entry is 2.
QList<int> PassShortening(const QStringList& fields, qsizetype textBytes)
{
    // Each field's size is kept as it is cut, so that a long text costs one
    // pass over its characters rather than one encoding per character cut.
    QStringList rest = fields;
    QList<int> cut(fields.size(), 0);
    QList<qsizetype> fieldBytes(fields.size(), 0);
    for (int i = kFirstTextField; i < rest.size(); ++i)
        fieldBytes[i] = rest[i].toUtf8().size();
    // Starts from the caller's size of the whole text, separators and dates included, and only
    // subtracts what is cut.
    qsizetype size = textBytes;
    while (size > kMaxPassBytes) {
        int longest = -1;
        for (int i = kFirstTextField; i < rest.size(); ++i)
            if (fieldBytes[i] > (longest < 0 ? 0 : fieldBytes[longest]))
                longest = i;
        // No text field has bytes left to cut. The loop stops with every field's whole length as
        // its cut, even if the total is still over the limit.
        if (longest < 0)
            break;
        QString& field = rest[longest];
        // A final low surrogate with a unit before it is taken as half of a pair, so both units go
        // and the cut counts one character.
        const qsizetype last = field.size() >= 2 && field.back().isLowSurrogate() ? 2 : 1;
        // The removed character's UTF-8 size: 1 for ASCII, 2 for Cyrillic, 4 for a surrogate pair.
        const qsizetype removed = field.right(last).toUtf8().size();
        size -= removed;
        fieldBytes[longest] -= removed;
        field.chop(last);
        ++cut[longest];
    }
    return cut;
}

QString PassRefusal(const QString& text, const TGuestRecord* guest)
{
    // The fields come from the text after TrimRight, while the checks below read the untrimmed
    // text.
    QStringList fields = SplitFields(TrimRight(text));
    if (fields.size() == kPassFieldCount + 1 && fields.last().isEmpty())
        fields.removeLast(); // a separator after the seventh field
    // Agreement needs exactly seven fields, no double quote anywhere, Guest's own reading giving
    // the same strings, and nothing reported by PassTextProblem.
    const bool sameFields = fields.size() == kPassFieldCount && !text.contains(QLatin1Char('"')) &&
                            AsList(registration::ReadPassFields(text)) == fields &&
                            registration::PassTextProblem(text).isEmpty();
    if (!sameFields) {
        // With a guest at hand, a named field is reported in place of the template message, since
        // the clerk can change the field.
        if (guest)
            if (const QString trouble = GuestFieldsTrouble(*guest); !trouble.isEmpty())
                return trouble;
        // Seven fields with a date that PassDate cannot read points at the template rather than
        // the guest.
        if (fields.size() == kPassFieldCount && (!registration::PassDate(fields[0]).isValid() ||
                                                 !registration::PassDate(fields[1]).isValid()))
            return QStringLiteral("даты пропуска должны быть в виде дд.мм.гггг: проверьте шаблон");
        return QStringLiteral("текст пропуска должен состоять из семи полей (даты начала и окончания, фамилия, имя, "
                              "отчество, организация, документ) без лишних знаков: проверьте шаблон");
    }
    // Measured on the whole untrimmed text. Exactly kMaxPassBytes still passes.
    const qsizetype bytes = text.toUtf8().size();
    if (bytes > kMaxPassBytes)
        return Shortening(fields, bytes);
    return {};
}

} // namespace rudivi::invite
