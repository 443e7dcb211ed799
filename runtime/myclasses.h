#pragma once
// TIntegerList, a list of 32-bit integers whose text is a packed integer
// list (4 bytes each, little-endian, in list order), and the variant types
// TDate_ and TTime_ for values that are only a date or only a time of day.
#include "runtime/datetime_format.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QVariant>

#include <cstdint>
#include <stdexcept>

namespace rudivi {

// The list-index error of an index outside 0 .. Count - 1.
class EListError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

enum class TDirection { FromBeginning, FromEnd };

class TIntegerList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }

    int Add(std::int32_t item);
    void Insert(int index, std::int32_t item); // index 0 .. Count
    void Delete(int index);
    // Removes the first occurrence and returns it; 0 when absent.
    std::int32_t Extract(std::int32_t item);
    // Removes the first occurrence; its former index, or -1 when absent.
    int Remove(std::int32_t item);
    int RemoveItem(std::int32_t item, TDirection direction);

    std::int32_t First() const;
    std::int32_t Last() const;
    int IndexOf(std::int32_t item) const;
    int IndexOfItem(std::int32_t item, TDirection direction) const;

    std::int32_t Items(int index) const;
    void SetItems(int index, std::int32_t item);

    // Count * 4 bytes, item k at bytes 4k .. 4k + 3.
    QByteArray Text() const;

private:
    void Check(int index) const;
    QList<std::int32_t> items_;
};

// ---- the date-only and time-only variant types -------------------------------

// A conversion or operation the variant types do not allow.
class EVariantError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// TDate_ holds a day number and TTime_ a time of day, both as one date-time
// number (days since 30 December 1899, the time as the fraction); they travel
// in a QVariant (type codes 279 and 280 in the original's variant table).
// Conversions from another value: an empty QVariant and Boolean give 0, a null
// (std::nullptr_t) raises EVariantError, texts are read by the program's short
// date / long time format (EConvertError when they do not fit), any other type
// gives 0.
struct TDate_ {
    static constexpr int kVarType = 279;
    TDateTime value = 0;

    // A TDate_ gives its value; integers the number itself; floating point
    // numbers and date-times their whole part; QDate its day number.
    static TDate_ From(const QVariant& v);

    std::int64_t ToInteger() const; // rounded to the nearest, a half to even
    double ToDouble() const;        // the whole part
    QString ToString() const;       // the short date format ("08.03.26")
    bool ToBoolean() const { return value != 0; }
    // Integer, double, text and Boolean as above; any other type through the text.
    QVariant ConvertTo(QMetaType type) const;
};

struct TTime_ {
    static constexpr int kVarType = 280;
    TDateTime value = 0;

    // A TTime_ gives its value; integers 0; floating point numbers and
    // date-times their fractional part; QTime its part of the day.
    static TTime_ From(const QVariant& v);

    std::int64_t ToInteger() const { return 0; }
    double ToDouble() const;  // the fractional part
    QString ToString() const; // the long time format
    bool ToBoolean() const { return value != 0; }
    QVariant ConvertTo(QMetaType type) const;
};

// Plus and minus convert the right operand by the left one's rules and keep
// the left one's type; nothing is rounded or cut.
TDate_ operator+(const TDate_& a, const QVariant& b);
TDate_ operator-(const TDate_& a, const QVariant& b);
TTime_ operator+(const TTime_& a, const QVariant& b);
TTime_ operator-(const TTime_& a, const QVariant& b);
inline TDate_ operator-(const TDate_& a) { return {-a.value}; }
inline TTime_ operator-(const TTime_& a) { return {-a.value}; }
inline auto operator<=>(const TDate_& a, const TDate_& b) { return a.value <=> b.value; }
inline bool operator==(const TDate_& a, const TDate_& b) { return a.value == b.value; }
inline auto operator<=>(const TTime_& a, const TTime_& b) { return a.value <=> b.value; }
inline bool operator==(const TTime_& a, const TTime_& b) { return a.value == b.value; }

} // namespace rudivi

Q_DECLARE_METATYPE(rudivi::TDate_)
Q_DECLARE_METATYPE(rudivi::TTime_)
