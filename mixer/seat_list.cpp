/*
 * Keeps rows of text with an integer object, plus a selection held as a copy of the selected item
 * rather than as a row. ItemIndex re-finds that copy with Find on every call, so rows moving or
 * being inserted do not move the selection. SetItems, Delete and Clear drop the selection through
 * Forget once its item is gone. Select records a choice made by the program, while Choose also
 * sets FChosen to mark it as the operator's, which SelectTop then leaves alone. Free helpers
 * search by upper-cased prefix and blank control characters in names.
 */
#include "mixer/seat_list.h"

namespace rudivi::mixer {

void TItemList::Clear()
{
    Items.clear();
    Forget();
}

void TItemList::SetItems(QList<TListItem> items)
{
    Items = std::move(items);
    // Find falls back to the key, so a seat whose name changed stays selected, with FSelected
    // still holding the old copy.
    if (FSelected && Find(*FSelected) < 0)
        Forget();
}

void TItemList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // The row is decided before removal: afterwards Find could land on another item sharing the
    // key and keep the selection alive.
    const bool selected = index == ItemIndex();
    Items.removeAt(index);
    if (selected)
        Forget();
}

void TItemList::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count())
        return;
    // The selection needs no update here, since it is found by item and not by row.
    Items.move(from, to);
}

int TItemList::Find(const TListItem& item) const
{
    // Example in an Object-keyed list: a selection stored as {"A",5} has no exact match once the
    // row reads {"B",5}, so the loop below finds row 5's object instead. A Text key compares
    // case-sensitively here, unlike IndexOf.
    const int same = static_cast<int>(Items.indexOf(item));
    if (same >= 0)
        return same;
    for (int i = 0; i < Count(); ++i)
        if (FKey == TItemKey::Object ? Items[i].object == item.object : Items[i].text == item.text)
            return i;
    return -1;
}

void TItemList::Forget()
{
    FSelected.reset();
    FChosen = false;
}

int TItemList::ItemIndex() const
{
    // This is linear in Count, since the row is searched afresh on each call.
    return FSelected ? Find(*FSelected) : -1;
}

void TItemList::Select(int index)
{
    if (index < 0 || index >= Count()) {
        Forget();
        return;
    }
    FSelected = Items[index];
    // A selection by the program clears the operator's mark even when it picks the same row.
    FChosen = false;
}

void TItemList::Choose(int index)
{
    Select(index);
    // An index out of range forgets through Select, leaving has_value false, so FChosen stays
    // false.
    FChosen = FSelected.has_value();
}

void TItemList::SelectTop()
{
    // Chosen() also requires ItemIndex() >= 0, so an operator choice that has left the list no
    // longer blocks this; on an empty list Select(-1) forgets.
    if (!Chosen())
        Select(Empty() ? -1 : 0);
}

int TItemList::IndexOfObject(int object) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items[i].object == object)
            return i;
    return -1;
}

int TItemList::IndexOf(const QString& text) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items[i].text.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TItemList::ObjectAt(int index) const
{
    return index >= 0 && index < Count() ? Items[index].object : -1;
}

QString TItemList::TextAt(int index) const
{
    return index >= 0 && index < Count() ? Items[index].text : QString();
}

QStringList TItemList::Texts() const
{
    QStringList texts;
    for (const TListItem& item : Items)
        texts << item.text;
    return texts;
}

QList<int> TItemList::Objects() const
{
    QList<int> objects;
    for (const TListItem& item : Items)
        objects << item.object;
    return objects;
}

int IndexOfPrefix(const TItemList& list, const QString& text, int from)
{
    if (text.isEmpty())
        return -1;
    const QString prefix = text.toUpper();
    // A negative from starts at 0. Example: with text "ab" and items "x", "ABc", the result is 1.
    for (int i = std::max(from, 0); i < list.Count(); ++i)
        if (list.Items[i].text.toUpper().startsWith(prefix))
            return i;
    return -1;
}

QString BlankControls(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029) ||
            c == QChar(0x85))
            c = QLatin1Char(' ');
    return clean;
}

QString CleanSeatName(const QString& name)
{
    QString clean = BlankControls(name);
    while (clean.endsWith(QLatin1Char('\\')) || clean.endsWith(QLatin1Char(' ')))
        clean.chop(1);
    return clean;
}

} // namespace rudivi::mixer
