// The agenda being edited: the four lists with their selections, the two
// template lists, the editor's rules for building an item from the two text
// boxes and the speakers, the list keys, the speakers page, the preview texts
// and the clipboard normaliser. No widget is touched here.
#pragma once

#include "tools/agenda/agenda_files.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

namespace rudivi::agenda {

// What the editor shows of one item line.
struct TEditorTexts {
    QString russian;
    QString velmor;
    QStringList speakers;
};

// The line cut at its first "§" (speakers, one per ";") and the part before
// it at its first TAB (Russian, Velmor).
TEditorTexts SetTopic(const QString& line);

// The item line of the editor's texts, or nothing when it must be refused:
// both texts empty, a text that reads as an integer other than -1, or a "§"
// in a text or a speaker (it would split the stored line). Texts are
// trimmed, line breaks removed and a TAB becomes a blank.
std::optional<QString> BuildItem(const QString& russianBox, const QString& velmorBox, const QStringList& speakers);

// The speakers of every item of the main, additional and initiatives lists,
// sorted, each name once.
QStringList CollectSpeakers(const TAgendaLists& lists);
// The box's names and the chosen ones, sorted, each once.
QStringList MergeSpeakers(const QStringList& box, const QStringList& chosen);

// The two texts as the preview shows them: "¤" made a line feed, trimmed,
// CR and LF at the ends dropped, the item's number cut.
std::pair<QString, QString> PreviewTexts(const QString& russianBox, const QString& velmorBox);

// The clipboard text with TABs made blanks and typographic quotes made plain
// double quotes; nothing when no character changed.
std::optional<QString> NormaliseClipboard(const QString& text);

// The template a printable character selects: the next one after the
// selected one (wrapping) whose first character equals it, ignoring case;
// -1 when none.
int NextTemplateByChar(const QStringList& templates, int selected, QChar c);
// The first speaker template beginning with the text (ignoring case) at or
// after from; -1 when none.
int FindByPrefix(const QStringList& names, const QString& prefix, int from = 0);

class TAgendaModel {
public:
    TAgendaLists Lists;
    std::array<int, kListCount> Selected{-1, -1, -1, -1};
    QStringList Patterns; // as shown: the placeholder first
    QStringList SpeakerTemplates;

    int Page = alMain; // ActiveList
    bool AgendaEdited = false;
    bool TemplatesEdited = false;
    bool InsertMode = true;
    QString CopyBuffer;
    int EditIndex = -1;
    int InsertIndex = -1;

    QStringList& Active() { return Lists[static_cast<std::size_t>(Page)]; }
    int& ActiveSelected() { return Selected[static_cast<std::size_t>(Page)]; }

    // The list keys on the active list; true when something changed.
    bool MoveDown();
    bool MoveUp();
    bool DeleteItem();
    void CopyItem();
    // Ctrl+V: the line to fill the editor with; nothing when the buffer is empty.
    std::optional<QString> Paste();
    // Enter or a double click: the selected line to edit; nothing when none.
    std::optional<QString> EditSelected();
    // A printable character typed in a list starts a new item.
    void StartNewItem() { InsertMode = true; }
    // Choosing a page (tab, F2..F5).
    void ChoosePage(int page);
    // Entering the editor: InsertIndex or EditIndex marks the selected item.
    void EnterEditor(bool boxesEmpty);
    void LeaveEditor() { EditIndex = InsertIndex = -1; }

    // "Готово": stores the line after or in place of the selected item. On
    // the speakers page the line joins the speaker templates (true returned
    // through addedTemplate when it was new); elsewhere the speakers page is
    // rebuilt.
    void StoreItem(const QString& line, bool* addedTemplate = nullptr);
    // After "Готово" or "Отмена": the next item is selected.
    void SelectNext();

    void UpdateListSpeech() { Lists[alSpeech] = CollectSpeakers(Lists); }
    void SortSpeechPage() { SortNames(Lists[alSpeech]); }
    // "Новая": every list emptied.
    void Clear();
    // The first template shows the current time.
    void StampPlaceholder(const QDateTime& now);
};

} // namespace rudivi::agenda
