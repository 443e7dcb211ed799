// Agenda's windows: the main window "Подготовка повестки дня" with its four
// lists, the two text boxes and the speakers, the template pop-ups and the
// command buttons; the special-character dialog and the FTP file list. They
// wire controls to the program object of the logic library.
#pragma once

#include "tools/agenda/agenda_program.h"

#include <QDialog>
#include <QMainWindow>
#include <QStyledItemDelegate>

#include <memory>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace rudivi {
class THiResTimer;
}

namespace rudivi::agenda {

// "Специальный символ": 25 characters in a 5 by 5 grid.
class TformChar : public QDialog {
    Q_OBJECT
public:
    explicit TformChar(QWidget* parent = nullptr);
    static const QString& Characters();
    QString SelChar;
};

// "Список файлов на FTP".
class TformList : public QDialog {
    Q_OBJECT
public:
    TformList(const QStringList& list, bool writable, QWidget* parent = nullptr);
    QListWidget* ListView;
    QLineEdit* Edit1;
    QPushButton* OpenButton;
    bool newValue = false;
    // "Открыть"/"Сохранить": closes with OK when the name may be taken.
    void Confirm();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList FCaptions;
};

// The drawing of one item of any of the lists.
class TItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TItemDelegate(TAgendaModel& model, int list, bool tabbed, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool Wrap = true;

private:
    TAgendaModel& FModel;
    int FList; // -1: not an agenda list
    bool FTabbed;
};

class TformMain : public QMainWindow {
    Q_OBJECT
public:
    TformMain(std::unique_ptr<TAgendaProgram> program, QWidget* parent = nullptr);
    ~TformMain() override;

    TAgendaProgram& Program() { return *FProgram; }
    QListWidget* List(int page) const { return FLists[static_cast<std::size_t>(page)]; }
    QListWidget* ActiveList() const { return List(FProgram->Model.Page); }
    QTabWidget* PageControl1;
    QPlainTextEdit* memoRus;
    QPlainTextEdit* memoVel;
    QListWidget* listSpeaker;
    QListWidget* ListPattern;
    QWidget* PanelPatternS;
    QListWidget* ListPatternS;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QCheckBox* CheckBox1;
    QSpinBox* SpinEdit1;
    QPushButton* BitBtn1;
    QPushButton* btnLocal;
    QListWidget* ListBox1;
    QLabel* Status[3];
    QWidget* Panel5;

    // Refills every list and the status panels from the program.
    void ShowState();
    void ChoosePage(int page);
    void SetTopic(const QString& buffer);
    void HideControls();
    // "Новая" and Ctrl+N: the editor is emptied with the lists.
    void NewAgenda();
    // "Из архива..." and Ctrl+O.
    void OpenArchive();
    // "Готово" from the editor; false when refused.
    bool Done();
    void Cancel();
    void ShowTemplates(bool centred);
    // F11: the item in the editor full-screen as the board will show it.
    void Preview();
    // "«" and F6: the speakers panel folded to 30 or unfolded to 600 pixels.
    void FoldSpeakers();
    // The side panel's width in unscaled pixels.
    int SidePanelWidth() const { return FSidePanel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildButtons();
    void FillList(QListWidget* list, const QStringList& items, int selected);
    void ReadSelections();
    bool ListKey(QKeyEvent* event);
    bool EditorKey(QObject* box, QKeyEvent* event);
    bool FormKey(QKeyEvent* event);
    bool TemplateKey(QObject* watched, QKeyEvent* event);
    bool SearchKey(QLineEdit* box, QKeyEvent* event);
    bool IsListViewport(QObject* watched) const;
    void EnterList(Qt::FocusReason reason);
    void FocusMoved(QWidget* from, QWidget* to);
    void ClearEditor();
    void StartItemWith(QChar c);
    void ColourBoxes(QPlainTextEdit* active);
    void TakeTemplate();
    void EnterEditor();
    void LeaveEditor();
    QStringList SpeakerLines() const;
    void NormaliseClipboardText();
    void Run(void (TAgendaProgram::*command)());
    void SetWrap(bool on);
    int Scaled(int pixels) const;
    void SetSidePanel(int pixels);

    std::unique_ptr<TAgendaProgram> FProgram;
    std::array<QListWidget*, kListCount> FLists{};
    std::unique_ptr<THiResTimer> FClock;
    bool FInEditor = false;
    QHBoxLayout* FEditorRow = nullptr;
    int FSidePanel = 600;
};

// The start beside programDir once the program is alone and its application
// made: the run log with "Запуск модуля", "Agenda.cfg" ([Main] DataPath kept
// protected, [NTP] Server), the archive, the Server and the clock
// (StartAgenda; start gives what the settings do not), and the window with
// its version caption, the stored rectangle, the clipboard and the clock.
std::unique_ptr<TformMain> OpenAgenda(const QString& programDir, const QDate& today, TAgendaStartOptions start = {});

} // namespace rudivi::agenda
