/*
 * Holds the agenda editor's rules apart from any widget. Free functions turn item lines into the
 * editor's texts and back (SetTopic, BuildItem), gather the speakers page and prepare preview and
 * clipboard text. TAgendaModel keeps the lists, one selection per list and the edit state. Every
 * list operation works on the list of the current Page through Active() and ActiveSelected(), so
 * ChoosePage decides what they change. StoreItem depends on InsertMode as Paste, EditSelected,
 * EnterEditor or ChoosePage left it, and SelectNext then advances the selection.
 */
#include "tools/agenda/agenda_model.h"

#include "runtime/datetime_format.h"
#include "runtime/str_utils.h"
#include "runtime/vocabulary.h"

#include <QDateTime>

#include <algorithm>

namespace rudivi::agenda {

namespace {

// § separates an item's texts from its speakers; ¤ stands for a line break in the preview texts.
const QChar kSpeakersSign(0x00A7); // "§"
const QChar kLineBreakSign(0x00A4); // "¤"

// A text box's text as one trimmed line: line breaks removed, TAB a blank.
QString BoxText(const QString& box)
{
    QString s = box;
    // Line breaks are deleted, not made blanks, so "ab\ncd" becomes "abcd". U+2029, the paragraph
    // separator, goes too.
    s.remove(u'\r').remove(u'\n').remove(QChar(0x2029));
    s.replace(u'\t', u' ');
    return Trim(s);
}

bool ReadsAsRefusedInteger(const QString& text)
{
    int value = 0;
    // True for a non-empty text that TryStrToInt accepts, unless its value is -1: "12" refuses the
    // item, while "-1" and "" do not.
    return !text.isEmpty() && TryStrToInt(text, value) && value != -1;
}

} // namespace

TEditorTexts SetTopic(const QString& line)
{
    TEditorTexts texts;
    // Example: "r\tv§A;;B" gives russian "r", velmor "v" and speakers A and B, with the empty name
    // skipped. Names are not trimmed here, and a line without TAB gives an empty Velmor text.
    const qsizetype sign = line.indexOf(kSpeakersSign);
    const QString head = sign < 0 ? line : line.left(sign);
    if (sign >= 0)
        texts.speakers = line.mid(sign + 1).split(u';', Qt::SkipEmptyParts);
    const qsizetype tab = head.indexOf(u'\t');
    texts.russian = tab < 0 ? head : head.left(tab);
    texts.velmor = tab < 0 ? QString() : head.mid(tab + 1);
    return texts;
}

std::optional<QString> BuildItem(const QString& russianBox, const QString& velmorBox, const QStringList& speakers)
{
    const QString russian = BoxText(russianBox);
    const QString velmor = BoxText(velmorBox);
    // The checks run on the cleaned texts, so a box holding only line breaks counts as empty.
    if (russian.isEmpty() && velmor.isEmpty())
        return std::nullopt;
    if (ReadsAsRefusedInteger(russian) || ReadsAsRefusedInteger(velmor))
        return std::nullopt;
    QStringList names;
    for (const QString& speaker : speakers) {
        const QString name = BoxText(speaker);
        if (!name.isEmpty())
            names << name;
    }
    // The § check runs on the joined names, after blank speakers were dropped.
    const QString aux = names.join(u';');
    if (russian.contains(kSpeakersSign) || velmor.contains(kSpeakersSign) || aux.contains(kSpeakersSign))
        return std::nullopt;
    TLangString item;
    item.sRussian = russian;
    item.sVelmor = velmor;
    item.sAux = aux;
    return LangStringToLine(item);
}

QStringList CollectSpeakers(const TAgendaLists& lists)
{
    QStringList names;
    // The speakers list itself is not read.
    for (int list : {alMain, alAux, alInit}) {
        for (const QString& line : lists[static_cast<std::size_t>(list)]) {
            // Unlike SetTopic, this cuts at the last §, so with two signs only the names after the
            // second count.
            const qsizetype sign = line.lastIndexOf(kSpeakersSign);
            if (sign < 0)
                continue;
            for (const QString& name : line.mid(sign + 1).split(u';', Qt::SkipEmptyParts))
                names << Trim(name);
        }
    }
    names.removeAll(QString());
    SortNames(names);
    // removeDuplicates compares exactly, so names that differ only in case both stay, next to each
    // other.
    names.removeDuplicates();
    return names;
}

QStringList MergeSpeakers(const QStringList& box, const QStringList& chosen)
{
    QStringList names = box + chosen;
    SortNames(names);
    names.removeDuplicates();
    return names;
}

std::pair<QString, QString> PreviewTexts(const QString& russianBox, const QString& velmorBox)
{
    // The lambda works on its own copy, so the callers' strings are left unchanged.
    auto shown = [](QString s) {
        s.replace(kLineBreakSign, u'\n');
        s = CutItemNumber(Trim(s));
        // Blanks after the number go too, as many as there are.
        qsizetype blanks = 0;
        while (blanks < s.size() && s[blanks] == u' ')
            ++blanks;
        return s.mid(blanks);
    };
    return {shown(russianBox), shown(velmorBox)};
}

std::optional<QString> NormaliseClipboard(const QString& text)
{
    // Guillemets, the curly quotes U+201C and U+201D, and the C1 code points U+0093 and U+0094 all
    // become a plain double quote.
    static const char16_t quotes[] = {0x00AB, 0x00BB, 0x0093, 0x0094, 0x201C, 0x201D};
    QString s = text;
    for (QChar& c : s) {
        if (c == u'\t')
            c = u' ';
        else if (std::find(std::begin(quotes), std::end(quotes), c.unicode()) != std::end(quotes))
            c = u'"';
    }
    // The whole text is compared, so a value comes back only when something was replaced.
    if (s == text)
        return std::nullopt;
    return s;
}

int NextTemplateByChar(const QStringList& templates, int selected, QChar c)
{
    const int n = static_cast<int>(templates.size());
    // With n of 0 the loop is skipped, so no modulo by zero occurs. A selected of -1 starts at 0,
    // and the selected template is tried last. Example: templates "%", "Ab", "ac" with selected 2
    // and c 'a': step 1 tries index 0, and step 2 finds "Ab" at 1.
    for (int step = 1; step <= n; ++step) {
        const int i = (selected + step) % n;
        const QString& t = templates[i];
        if (!t.isEmpty() && t[0].toCaseFolded() == c.toCaseFolded())
            return i;
    }
    return -1;
}

int FindByPrefix(const QStringList& names, const QString& prefix, int from)
{
    // An empty prefix would match the first name, so it gives -1 instead. A negative from is read
    // as 0.
    if (prefix.isEmpty())
        return -1;
    for (int i = std::max(from, 0); i < names.size(); ++i)
        if (names[i].startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}

bool TAgendaModel::MoveDown()
{
    QStringList& list = Active();
    int& sel = ActiveSelected();
    // With no selection or on the last item there is nothing to move. The selection follows the
    // moved item.
    if (sel < 0 || sel >= list.size() - 1)
        return false;
    list.swapItemsAt(sel, sel + 1);
    ++sel;
    AgendaEdited = true;
    return true;
}

bool TAgendaModel::MoveUp()
{
    QStringList& list = Active();
    int& sel = ActiveSelected();
    if (sel <= 0 || sel >= list.size())
        return false;
    list.swapItemsAt(sel, sel - 1);
    --sel;
    AgendaEdited = true;
    return true;
}

bool TAgendaModel::DeleteItem()
{
    QStringList& list = Active();
    int& sel = ActiveSelected();
    if (sel < 0 || sel >= list.size())
        return false;
    list.removeAt(sel);
    // The index stays, so the following item becomes selected. Deleting the last item selects the
    // new last one, and emptying the list leaves -1.
    sel = std::min(sel, static_cast<int>(list.size()) - 1);
    AgendaEdited = true;
    return true;
}

void TAgendaModel::CopyItem()
{
    const int sel = ActiveSelected();
    // Copying does not set AgendaEdited.
    if (sel >= 0 && sel < Active().size())
        CopyBuffer = Active()[sel];
}

std::optional<QString> TAgendaModel::Paste()
{
    if (CopyBuffer.isEmpty())
        return std::nullopt;
    // AgendaEdited is set though nothing is stored yet. InsertMode makes StoreItem insert the
    // pasted line rather than overwrite the selected one.
    InsertMode = true;
    AgendaEdited = true;
    return CopyBuffer;
}

std::optional<QString> TAgendaModel::EditSelected()
{
    const int sel = ActiveSelected();
    if (sel < 0 || sel >= Active().size())
        return std::nullopt;
    // With InsertMode off, StoreItem replaces the selected item.
    InsertMode = false;
    return Active()[sel];
}

void TAgendaModel::ChoosePage(int page)
{
    // page is not checked; Active() indexes Lists with it, so it must be a TAgendaList value.
    LeaveEditor();
    Page = page;
    InsertMode = true;
}

void TAgendaModel::EnterEditor(bool boxesEmpty)
{
    // Editing into empty boxes turns into inserting. Only the index of the current mode is set;
    // the other keeps its value until LeaveEditor.
    if (!InsertMode && boxesEmpty)
        InsertMode = true;
    (InsertMode ? InsertIndex : EditIndex) = ActiveSelected();
}

void TAgendaModel::StoreItem(const QString& line, bool* addedTemplate)
{
    if (addedTemplate)
        *addedTemplate = false;
    QStringList& list = Active();
    int& sel = ActiveSelected();
    // A selection past the end counts as none, so the line goes to the top. Example: with 3 items,
    // selection 1 and inserting, the line becomes item 2; with selection 4 it becomes item 0.
    if (sel >= list.size())
        sel = -1;
    if (InsertMode || sel < 0)
        list.insert(sel + 1, line);
    else
        list[sel] = line;
    // On the speakers page the line is stored there and also joins the templates when no exact
    // match exists. Elsewhere, UpdateListSpeech replaces the whole speakers page with the names
    // gathered from the other lists.
    if (Page == alSpeech) {
        if (!SpeakerTemplates.contains(line)) {
            SpeakerTemplates << line;
            SortNames(SpeakerTemplates);
            TemplatesEdited = true;
            if (addedTemplate)
                *addedTemplate = true;
        }
    } else {
        UpdateListSpeech();
    }
    AgendaEdited = true;
}

void TAgendaModel::SelectNext()
{
    const int count = static_cast<int>(Active().size());
    int& sel = ActiveSelected();
    // From no selection this selects item 0; at the end it stays on the last item.
    sel = count == 0 ? -1 : std::min(sel + 1, count - 1);
}

void TAgendaModel::Clear()
{
    // Templates, page, edit state and AgendaEdited are left unchanged.
    for (auto& list : Lists)
        list.clear();
    Selected.fill(-1);
}

void TAgendaModel::StampPlaceholder(const QDateTime& now)
{
    // Item 0 is overwritten whatever it holds, so Patterns must be in the shown form.
    if (Patterns.isEmpty())
        Patterns << QString();
    Patterns[0] = FormatDateTime(QString::fromLatin1(kPlaceholderFormat), now);
}

} // namespace rudivi::agenda
