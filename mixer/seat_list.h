// The Mixer's lists as its windows show them: items of text, each with an
// integer object (a seat index in the microphone lists, a card in the deputy
// lists), and the selected item. The selection names an item, never a row:
// when the list is rebuilt or items come and go above it, the same item stays
// selected, and when that item leaves the list nothing is selected.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace rudivi::mixer {

struct TListItem {
    QString text;
    int object = -1;
    bool operator==(const TListItem&) const = default;
};

// What names an item across a rebuild besides its text and object together:
// its object (a seat, whatever name it shows now) or its text (a deputy,
// whatever card they hold now).
enum class TItemKey { Object, Text };

class TItemList {
public:
    TItemList() = default;
    explicit TItemList(TItemKey key) : FKey(key) {}

    QList<TListItem> Items;

    int Count() const { return static_cast<int>(Items.size()); }
    bool Empty() const { return Items.isEmpty(); }
    // Empties the list; nothing is selected.
    void Clear();
    // The list's new items; the selected item stays selected when it is
    // among them, otherwise nothing is.
    void SetItems(QList<TListItem> items);
    void Add(const QString& text, int object) { Items.append({text, object}); }
    void Insert(int index, const QString& text, int object) { Items.insert(index, {text, object}); }
    void Delete(int index);
    void Move(int from, int to);
    int IndexOfObject(int object) const;
    int IndexOf(const QString& text) const;
    int ObjectAt(int index) const;
    QString TextAt(int index) const;
    QStringList Texts() const;
    QList<int> Objects() const;

    // The row of the selected item; -1 when nothing is selected.
    int ItemIndex() const;
    // The program selects an item (-1: none).
    void Select(int index);
    // The operator selects an item (-1: none). The program's own "select
    // the top entry" leaves an item the operator chose where it is.
    void Choose(int index);
    // The top entry becomes the selected one, unless the operator chose an
    // item that is still listed.
    void SelectTop();
    // The selection was made by the operator.
    bool Chosen() const { return FChosen && ItemIndex() >= 0; }

private:
    int Find(const TListItem& item) const;
    void Forget();

    TItemKey FKey = TItemKey::Object;
    std::optional<TListItem> FSelected;
    bool FChosen = false;
};

// The first index >= from whose item starts with text, both upper-cased
// (Cyrillic folded too); -1 when text is empty or nothing matches.
int IndexOfPrefix(const TItemList& list, const QString& text, int from = 0);

// Names from outside (typed, pasted, or read from a file) made safe for the
// plan and schema texts and the "SENDLIST" lines: line breaks and other
// control characters become blanks, trailing backslashes are dropped.
QString CleanSeatName(const QString& name);
// The same without touching backslashes: control characters become blanks.
QString BlankControls(const QString& text);

} // namespace rudivi::mixer
