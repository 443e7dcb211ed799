// The Mixer's lists as its windows show them: items of text, each with an
// integer object (a seat index in the microphone lists, a card in the deputy
// lists), and the selected item.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace rudivi::mixer {

struct TListItem {
    QString text;
    int object = -1;
    bool operator==(const TListItem&) const = default;
};

class TItemList {
public:
    QList<TListItem> Items;
    int ItemIndex = -1; // the selected item, -1 none

    int Count() const { return static_cast<int>(Items.size()); }
    bool Empty() const { return Items.isEmpty(); }
    void Clear();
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
};

// The first index >= from whose item starts with text, both upper-cased
// (Cyrillic folded too); -1 when text is empty or nothing matches.
int IndexOfPrefix(const TItemList& list, const QString& text, int from = 0);

// Names from outside (typed, pasted, or read from a file) made safe for the
// plan and schema texts and the "SENDLIST" lines: line breaks and other
// control characters become blanks, trailing backslashes are dropped.
QString CleanSeatName(const QString& name);

} // namespace rudivi::mixer
