// The Operator's agenda and speaker lists without widgets: what each list
// holds, how a text from the Server's file store fills it, the past list,
// the choice of an agenda item or a speaker, the search fields and the
// colours and sizes of the drawn items.
#pragma once

#include "runtime/myfuncs.h"
#include "runtime/vocabulary.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace operator_desk {

// The lists in the order of the agenda pages (page 0 "Основные" .. page 6
// "Списки"), then the current item's speakers of the page "По вопросу".
enum class TListId { Main = 0, Aux, Init, Pattern, Past, Speech, PatternS, SpeakOne };
inline constexpr int kListCount = 8;

struct TListPage {
    TListId id;
    const char* caption;
    const char* storeName; // the file-store name it is loaded from ("" for none)
    bool agenda;           // agenda items (true) or speakers
};
const std::array<TListPage, kListCount>& ListPages();
const TListPage& ListPage(TListId id);

// The reply to a "LOADTEXT": the text on "OK", an empty list on "NO", and no
// change when the exchange got no reply at all.
struct TLoadReply {
    enum class TKind { Text, Refused, NoReply } kind = TKind::NoReply;
    QString text;
    static TLoadReply Ok(const QString& text) { return {TKind::Text, text}; }
    static TLoadReply No() { return {TKind::Refused, {}}; }
    static TLoadReply None() { return {TKind::NoReply, {}}; }
};

// A "CHAPTER" the desk sends: Russian, Velmor and whether the item changed.
struct TChapter {
    QString russian;
    QString velmor;
    bool changed = false;
};

// What choosing an agenda item asks of the desk.
struct TItemChoice {
    TChapter chapter;
    QString label3;                // the item's Russian text as it stands
    std::optional<QString> pastText; // "past.txt" to save (the whole past list)
};

// The placeholder the template list shows as line 0; its text is replaced by
// the time stamp whenever the page "Шаблоны" becomes active.
inline const QString kTemplatePlaceholder = QStringLiteral("%");
// "@hh:nn:ss dd.mm.yyyy": a technical item the Server logs but does not show.
QString TemplateTimeStamp(const QDateTime& now);

class TAgendaLists {
public:
    TAgendaLists();

    const QStringList& Lines(TListId id) const { return lists_[Index(id)]; }
    void SetLines(TListId id, const QStringList& lines) { lists_[Index(id)] = lines; }

    // Fills a list from a file-store text, then drops every line that the
    // past list holds (whole text, letter case ignored). Returns false when
    // the reply left the list unchanged.
    bool Load(TListId id, const TLoadReply& reply);
    // The template list: the text with the placeholder put in front.
    bool LoadTemplates(const TLoadReply& reply);
    // "Рассмотренные": the past list from the store, then its lines are
    // dropped from the three agenda lists.
    bool LoadPast(const TLoadReply& reply);
    // Drops the past list's lines from the three agenda lists.
    void DropPastFromAgenda();
    // The template list's line 0 becomes the time stamp.
    void StampTemplates(const QDateTime& now);

    const QString& CurrentItem() const { return currentItem_; }
    bool IsCurrent(const QString& line) const { return line == currentItem_; }

    // An agenda item was double-clicked in list id at index. Nothing when the
    // index holds no line. storedPast is the past list as stored in the file
    // store (empty when none is stored), needed on the first move of the run:
    // its lines are kept ahead of the new ones, none twice. Without it that
    // move does not happen (the item stays in its list, nothing is saved).
    std::optional<TItemChoice> ChooseItem(TListId id, int index,
                                          const std::optional<QStringList>& storedPast = std::nullopt);
    // True until the first save of the past list in this run has taken the
    // stored one in.
    bool PastNeedsStoredCopy() const { return !pastMerged_; }
    // Whether choosing this line would change the current item and so move
    // the old one to the past list.
    bool WouldMoveToPast(const QString& line) const;

    // The current item's speakers ("По вопросу"): its aux items, one a line.
    const QStringList& SpeakersOfItem() const { return Lines(TListId::SpeakOne); }

    // A speaker double-clicked: Russian and Velmor name, or nothing.
    std::optional<rudivi::TLangString> ChooseSpeaker(TListId id, int index) const;

    // The search fields: the first line starting with text (case ignored),
    // or the next such line after `after`; -1 when none.
    int FindFirst(TListId id, const QString& text) const;
    int FindNext(TListId id, const QString& text, int after) const;

private:
    static int Index(TListId id) { return static_cast<int>(id); }
    void DropPastLines(QStringList& lines) const;
    bool PastHolds(const QString& line) const;
    QStringList MergedPast(const QStringList& stored) const;

    std::array<QStringList, kListCount> lists_;
    QString currentItem_ = QStringLiteral("NA");
    bool pastMerged_ = false;
};

// "Выступает " + the Russian name: the speaker caption.
QString SpeakerCaption(const rudivi::TLangString& speaker);

// An item's background before the even-row lightening and the selection:
// light green for the current item, grey for a line with a Velmor text,
// light red for one without.
rudivi::TColor ItemBaseColour(const QString& line, bool current);
// A selected row blended with the caption colour (factor 0.6).
rudivi::TColor SelectedRowColour(rudivi::TColor background, rudivi::TColor caption);
// The text drawn for a line: its Russian text, after a TAB in the agenda lists.
QString DrawnText(const QString& line, bool agendaList);
// The hint of a line: Russian text, an empty line and the Velmor text.
QString ItemHint(const QString& line);

} // namespace operator_desk
