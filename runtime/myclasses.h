#pragma once
// TIntegerList, a list of 32-bit integers whose text is a packed integer
// list (4 bytes each, little-endian, in list order).
#include <QByteArray>
#include <QList>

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

} // namespace rudivi
