#include "runtime/myclasses.h"

#include "runtime/myfuncs.h"

#include <string>

namespace rudivi {

void TIntegerList::Check(int index) const
{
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
    return Remove(item) < 0 ? 0 : item;
}

int TIntegerList::Remove(std::int32_t item)
{
    return RemoveItem(item, TDirection::FromBeginning);
}

int TIntegerList::RemoveItem(std::int32_t item, TDirection direction)
{
    const int index = IndexOfItem(item, direction);
    if (index >= 0)
        items_.removeAt(index);
    return index;
}

std::int32_t TIntegerList::First() const
{
    return Items(0);
}

std::int32_t TIntegerList::Last() const
{
    return Items(Count() - 1);
}

int TIntegerList::IndexOf(std::int32_t item) const
{
    return IndexOfItem(item, TDirection::FromBeginning);
}

int TIntegerList::IndexOfItem(std::int32_t item, TDirection direction) const
{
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
    return PackInts(items_);
}

} // namespace rudivi
