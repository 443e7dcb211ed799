/*
 * Implements the integer list over a QList, where every indexed read, write and delete goes
 * through Check, so a bad index raises EListError with the index in its text, together with the
 * date-only and time-only variant types. TDate_ and TTime_ each read another QVariant by its type
 * id in a fixed order of checks. They write themselves out by handing all four of their forms to
 * one shared Convert, which keeps the form the target type needs. The arithmetic operators reuse
 * From, so a right operand is read by the same rules as any incoming value.
 */
#include "runtime/myclasses.h"

#include "runtime/myfuncs.h"
#include "runtime/numbers.h"

#include <cmath>

#include <string>

namespace rudivi {

void TIntegerList::Check(int index) const
{
    // Insert does not use this check, because it allows the wider range 0 .. Count.
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

int TIntegerList::Add(std::int32_t item)
{
    items_.append(item);
    return Count() - 1;
}

void TIntegerList::Insert(int index, std::int32_t item)
{
    // Count itself passes here, so inserting at Count appends; -1 or Count + 1 throws.
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(index, item);
}

void TIntegerList::Delete(int index)
{
    Check(index);
    items_.removeAt(index);
}

std::int32_t TIntegerList::Extract(std::int32_t item)
{
    // Absence also yields 0, so for item 0 the result is 0 whether or not it was found.
    return Remove(item) < 0 ? 0 : item;
}

int TIntegerList::Remove(std::int32_t item)
{
    return RemoveItem(item, TDirection::FromBeginning);
}

int TIntegerList::RemoveItem(std::int32_t item, TDirection direction)
{
    // IndexOfItem gives -1 when the item is absent, so nothing is removed and -1 goes back to the
    // caller.
    const int index = IndexOfItem(item, direction);
    if (index >= 0)
        items_.removeAt(index);
    return index;
}

std::int32_t TIntegerList::First() const
{
    // This goes through Items, so an empty list throws EListError instead of reading past the end.
    return Items(0);
}

std::int32_t TIntegerList::Last() const
{
    // On an empty list this asks for index -1, which Check rejects.
    return Items(Count() - 1);
}

int TIntegerList::IndexOf(std::int32_t item) const
{
    return IndexOfItem(item, TDirection::FromBeginning);
}

int TIntegerList::IndexOfItem(std::int32_t item, TDirection direction) const
{
    // FromEnd finds the last occurrence: in 5, 7, 5 it gives 2, where FromBeginning gives 0.
    const qsizetype at = direction == TDirection::FromBeginning ? items_.indexOf(item) : items_.lastIndexOf(item);
    return static_cast<int>(at);
}

std::int32_t TIntegerList::Items(int index) const
{
    Check(index);
    return items_[index];
}

void TIntegerList::SetItems(int index, std::int32_t item)
{
    Check(index);
    items_[index] = item;
}

QByteArray TIntegerList::Text() const
{
    // Uses the packed form of PackInts: items 1 and 258 give the bytes 01 00 00 00 02 01 00 00.
    return PackInts(items_);
}

// ---- the date-only and time-only variant types -------------------------------

namespace {

[[noreturn]] void InvalidNull(const char* target)
{
    throw EVariantError(std::string("Invalid null variant conversion to ") + target);
}

bool IsIntegerType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsFloatType(int id)
{
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool IsTextType(int id)
{
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

// The fraction of a number as the original takes it: x minus its whole part
// (so -1.25 gives -0.25).
double Fraction(double x)
{
    return x - std::trunc(x);
}

// Integer, Boolean, floating point and text targets; any other type is
// reached through the text.
QVariant Convert(QMetaType type, std::int64_t integer, double number, const QString& text, bool boolean)
{
    const int id = type.id();
    if (id == QMetaType::Bool)
        return boolean;
    if (IsIntegerType(id)) {
        QVariant v(static_cast<qlonglong>(integer));
        v.convert(type);
        return v;
    }
    if (IsFloatType(id)) {
        QVariant v(number);
        v.convert(type);
        return v;
    }
    if (id == QMetaType::QString)
        return text;
    QVariant v(text);
    v.convert(type);
    return v;
}

} // namespace

TDate_ TDate_::From(const QVariant& v)
{
    const int id = v.typeId();
    // This is checked before Nullptr, so an empty variant or any Boolean, true included, gives day
    // 0 rather than an error.
    if (!v.isValid() || id == QMetaType::Bool)
        return {};
    if (id == QMetaType::Nullptr)
        InvalidNull("a date");
    if (id == qMetaTypeId<TDate_>())
        return v.value<TDate_>();
    if (IsIntegerType(id))
        return {static_cast<TDateTime>(v.toLongLong())};
    if (IsFloatType(id))
        return {std::trunc(v.toDouble())};
    if (id == QMetaType::QDateTime)
        return {std::trunc(QDateTimeToDateTime(v.toDateTime()))};
    // Counts days from day 0 of the date-time number: 1 January 1900 gives 2.
    if (id == QMetaType::QDate)
        return {static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(v.toDate()))};
    // StrToDate reads the text, and the resulting date is then counted like a QDate; its errors
    // reach the caller.
    if (IsTextType(id))
        return {static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(StrToDate(v.toString())))};
    return {};
}

std::int64_t TDate_::ToInteger() const
{
    // Rounds half to even: 2.5 gives 2 and 3.5 gives 4.
    return RoundHalfEven(value);
}

double TDate_::ToDouble() const
{
    return std::trunc(value);
}

QString TDate_::ToString() const
{
    return FormatDateTime(FormatSettings().ShortDateFormat, value);
}

QVariant TDate_::ConvertTo(QMetaType type) const
{
    // All four forms are computed each time, and Convert keeps the one the target type calls for.
    return Convert(type, ToInteger(), ToDouble(), ToString(), ToBoolean());
}

TTime_ TTime_::From(const QVariant& v)
{
    const int id = v.typeId();
    // An integer has no fractional part, so integers join empty and Boolean values in giving time
    // 0, before the Nullptr check.
    if (!v.isValid() || id == QMetaType::Bool || IsIntegerType(id))
        return {};
    if (id == QMetaType::Nullptr)
        InvalidNull("a time");
    if (id == qMetaTypeId<TTime_>())
        return v.value<TTime_>();
    if (IsFloatType(id))
        return {Fraction(v.toDouble())};
    if (id == QMetaType::QDateTime)
        return {Fraction(QDateTimeToDateTime(v.toDateTime()))};
    if (id == QMetaType::QTime)
        return {v.toTime().msecsSinceStartOfDay() / 86400000.0};
    if (IsTextType(id))
        return {StrToTime(v.toString()).msecsSinceStartOfDay() / 86400000.0};
    return {};
}

double TTime_::ToDouble() const
{
    return Fraction(value);
}

QString TTime_::ToString() const
{
    return FormatDateTime(FormatSettings().LongTimeFormat, value);
}

QVariant TTime_::ConvertTo(QMetaType type) const
{
    return Convert(type, ToInteger(), ToDouble(), ToString(), ToBoolean());
}

TDate_ operator+(const TDate_& a, const QVariant& b)
{
    // The right operand goes through From: TDate_{10} plus a QVariant holding 2.7 adds only 2,
    // giving 12.
    return {a.value + TDate_::From(b).value};
}

TDate_ operator-(const TDate_& a, const QVariant& b)
{
    return {a.value - TDate_::From(b).value};
}

TTime_ operator+(const TTime_& a, const QVariant& b)
{
    // The sum is not wrapped into one day: 0.75 plus 0.5 stays 1.25.
    return {a.value + TTime_::From(b).value};
}

TTime_ operator-(const TTime_& a, const QVariant& b)
{
    return {a.value - TTime_::From(b).value};
}

} // namespace rudivi
