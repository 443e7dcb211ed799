/*
 * Keeps the Operator's eight line lists in one array indexed by TListId, together with the current
 * agenda item. Loading a list strips the lines that the past list holds. LoadPast replaces the
 * past list and then strips the three agenda lists. ChooseItem moves the previous current item
 * from the first agenda list holding it to the past list, merging in the stored past list on the
 * first move of the run. It also fills "По вопросу" from the new item's aux text. The free
 * functions at the end give the list boxes their colours, drawn text and hints.
 */
#include "operator/agenda_lists.h"

#include "runtime/datetime_format.h"
#include "runtime/str_utils.h"
#include "runtime/text_file.h"

#include <QDateTime>

namespace operator_desk {

namespace {

QStringList TextLines(const QString& text)
{
    QStringList lines = rudivi::SplitLines(text);
    // Every item ends with CR LF: the last line end starts no item.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

rudivi::TLangString ParseLine(const QString& line)
{
    rudivi::TLangString item;
    rudivi::LineToLangString(item, line);
    return item;
}

// Every past-list match goes through here: the whole line must agree, and only letter case is
// ignored. "Item 1" matches "ITEM 1" but not "Item 1 " with a trailing space.
bool SameLine(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// ListPage indexes this array by the enum's value, so the entries must stay in TListId order. The
// array is built once, on the first call.
const std::array<TListPage, kListCount>& ListPages()
{
    static const std::array<TListPage, kListCount> pages{{
        {TListId::Main, "Основные", "agenda.agdm", true},
        {TListId::Aux, "Дополнительные", "agenda.agda", true},
        {TListId::Init, "Инициативы", "agenda.agdi", true},
        {TListId::Pattern, "Шаблоны", "pattern.txt", true},
        {TListId::Past, "Рассмотренные", "past.txt", true},
        {TListId::Speech, "Выступающие", "agenda.spch", false},
        {TListId::PatternS, "Списки", "speech.txt", false},
        {TListId::SpeakOne, "По вопросу", "", false},
    }};
    return pages;
}

const TListPage& ListPage(TListId id)
{
    return ListPages()[static_cast<std::size_t>(id)];
}

QString TemplateTimeStamp(const QDateTime& now)
{
    return rudivi::FormatDateTime(u"'@'hh:nn:ss dd.mm.yyyy", now);
}

TAgendaLists::TAgendaLists() = default;

bool TAgendaLists::PastHolds(const QString& line) const
{
    for (const QString& past : Lines(TListId::Past))
        if (SameLine(past, line))
            return true;
    return false;
}

void TAgendaLists::DropPastLines(QStringList& lines) const
{
    // Walks backwards so that removeAt does not shift lines still to be checked; every copy of a
    // past line goes.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (PastHolds(lines[i]))
            lines.removeAt(i);
}

bool TAgendaLists::Load(TListId id, const TLoadReply& reply)
{
    // NoReply leaves the list as it was and returns false. A refused load clears the list and
    // still returns true.
    if (reply.kind == TLoadReply::TKind::NoReply)
        return false;
    QStringList lines = reply.kind == TLoadReply::TKind::Text ? TextLines(reply.text) : QStringList();
    DropPastLines(lines);
    SetLines(id, lines);
    return true;
}

bool TAgendaLists::LoadTemplates(const TLoadReply& reply)
{
    if (reply.kind == TLoadReply::TKind::NoReply)
        return false;
    QStringList lines = reply.kind == TLoadReply::TKind::Text ? TextLines(reply.text) : QStringList();
    lines.prepend(kTemplatePlaceholder);
    SetLines(TListId::Pattern, lines);
    return true;
}

bool TAgendaLists::LoadPast(const TLoadReply& reply)
{
    if (reply.kind == TLoadReply::TKind::NoReply)
        return false;
    SetLines(TListId::Past, reply.kind == TLoadReply::TKind::Text ? TextLines(reply.text) : QStringList());
    DropPastFromAgenda();
    return true;
}

void TAgendaLists::DropPastFromAgenda()
{
    for (TListId id : {TListId::Main, TListId::Aux, TListId::Init})
        DropPastLines(lists_[Index(id)]);
}

void TAgendaLists::StampTemplates(const QDateTime& now)
{
    QStringList& lines = lists_[Index(TListId::Pattern)];
    if (lines.isEmpty())
        lines.append(TemplateTimeStamp(now));
    else
        lines[0] = TemplateTimeStamp(now);
}

bool TAgendaLists::WouldMoveToPast(const QString& line) const
{
    // Choosing the current line again moves nothing. Otherwise the result depends on the current
    // item still being in Main, Aux or Init, not on which list holds the chosen line.
    if (line == currentItem_)
        return false;
    for (TListId id : {TListId::Main, TListId::Aux, TListId::Init})
        if (Lines(id).contains(currentItem_))
            return true;
    return false;
}

// Stored lines keep their order and any repeats among themselves. A line from memory is appended
// only when no merged line matches it, ignoring case. Example: stored {A, B} and memory {b, C}
// give {A, B, C}.
QStringList TAgendaLists::MergedPast(const QStringList& stored) const
{
    QStringList merged = stored;
    for (const QString& line : Lines(TListId::Past)) {
        bool known = false;
        for (const QString& kept : merged)
            known = known || SameLine(kept, line);
        if (!known)
            merged.append(line);
    }
    return merged;
}

std::optional<TItemChoice> TAgendaLists::ChooseItem(TListId id, int index,
                                                    const std::optional<QStringList>& storedPast)
{
    const QStringList& lines = Lines(id);
    if (index < 0 || index >= lines.size())
        return std::nullopt;
    // Copied, because lines refers into lists_, and the removeAt below may change that very list.
    const QString clicked = lines[index];
    TItemChoice choice;
    choice.chapter.changed = clicked != currentItem_;
    if (choice.chapter.changed) {
        for (TListId from : {TListId::Main, TListId::Aux, TListId::Init}) {
            QStringList& source = lists_[Index(from)];
            // Main, Aux and Init are searched in this order, with an exact match; only the first
            // list holding the item, and only its first occurrence, is changed.
            const qsizetype at = source.indexOf(currentItem_);
            if (at < 0)
                continue;
            if (!pastMerged_) {
                // Without the stored past list the first save would wipe it:
                // the item then stays where it is and nothing is saved.
                if (!storedPast)
                    break;
                SetLines(TListId::Past, MergedPast(*storedPast));
                pastMerged_ = true;
            }
            source.removeAt(at);
            lists_[Index(TListId::Past)].append(currentItem_);
            // pastText is set only when an item really moved. It always holds the whole past list
            // joined with CR LF, never just the new line.
            choice.pastText = rudivi::JoinLinesCrLf(Lines(TListId::Past));
            break;
        }
        currentItem_ = clicked;
    }
    const rudivi::TLangString item = ParseLine(currentItem_);
    choice.label3 = item.sRussian;
    QString speakers = item.sAux;
    // split keeps empty parts, so "a;;b" gives three speaker lines with an empty one in the
    // middle.
    SetLines(TListId::SpeakOne, speakers.isEmpty() ? QStringList() : speakers.split(QLatin1Char(';')));
    choice.chapter.russian = rudivi::CutItemNumber(item.sRussian);
    choice.chapter.velmor = rudivi::CutItemNumber(item.sVelmor);
    return choice;
}

std::optional<rudivi::TLangString> TAgendaLists::ChooseSpeaker(TListId id, int index) const
{
    const QStringList& lines = Lines(id);
    if (index < 0 || index >= lines.size())
        return std::nullopt;
    return ParseLine(rudivi::Trim(lines[index]));
}

int TAgendaLists::FindFirst(TListId id, const QString& text) const
{
    return FindNext(id, text, -1);
}

// Starting at after + 1 lets after = -1 mean "from the top". An empty text matches every line, so
// FindFirst with an empty text gives 0 on a non-empty list.
int TAgendaLists::FindNext(TListId id, const QString& text, int after) const
{
    const QStringList& lines = Lines(id);
    for (int i = after + 1; i < lines.size(); ++i)
        if (lines[i].startsWith(text, Qt::CaseInsensitive))
            return i;
    return -1;
}

QString SpeakerCaption(const rudivi::TLangString& speaker)
{
    return QStringLiteral("Выступает ") + speaker.sRussian;
}

rudivi::TColor ItemBaseColour(const QString& line, bool current)
{
    if (current)
        return 0xA0FFA0;
    return ParseLine(line).sVelmor.isEmpty() ? 0xF0F0FF : 0xF0F0F0;
}

rudivi::TColor SelectedRowColour(rudivi::TColor background, rudivi::TColor caption)
{
    return rudivi::BlendColors(caption, background, 0.6f);
}

QString DrawnText(const QString& line, bool agendaList)
{
    const QString russian = ParseLine(line).sRussian;
    return agendaList ? QLatin1Char('\t') + russian : russian;
}

QString ItemHint(const QString& line)
{
    const rudivi::TLangString item = ParseLine(line);
    return item.sRussian + QStringLiteral("\n\n") + item.sVelmor;
}

} // namespace operator_desk
