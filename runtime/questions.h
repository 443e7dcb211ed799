#pragma once
// Every question a program asks a person goes through this one interface:
// message boxes, input boxes, file dialogs and the printer set-up. The forms library installs the
// one that shows dialogs; a program started with --unattended answers each
// question with its default button and logs what it answered; tests script
// the answers. Nothing here includes a widget header.
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace rudivi {

enum class TMsgKind { Information, Warning, Error, Confirmation };

enum class TMsgButton { None, Ok, Cancel, Abort, Retry, Ignore, Yes, No, Close };

// The button's own text, as a person sees it and as the log records it.
QString ButtonText(TMsgButton button);

struct TMessageQuestion {
    TMsgKind kind = TMsgKind::Information;
    QString caption; // empty: the program's title
    QString text;
    QList<TMsgButton> buttons{TMsgButton::Ok};
    // None: the first of the buttons.
    TMsgButton defaultButton = TMsgButton::None;

    TMsgButton DefaultAnswer() const;
};

struct TInputQuestion {
    QString caption;
    QString prompt;
    QString value;       // shown at first; the default answer
    bool masked = false; // a password: its text is never logged
};

struct TFileQuestion {
    enum class TMode { Open, Save };
    TMode mode = TMode::Open;
    QString caption;
    QString folder;
    QString fileName; // suggested; the default answer (empty: none)
    QString filter;   // "Text (*.txt);;All (*)"
};

// A printer's set-up as the system's printer dialog shows it: which
// printer prints (or the PDF file the pages go into), the sheet and the
// number of copies.
struct TPrinterSettings {
    QString printerName;    // empty: the system's default printer
    QString outputFileName; // not empty: the pages go into this PDF file
    QSizeF paperSize;       // in millimetres, portrait (width <= height)
    bool landscape = false;
    int copies = 1;
    bool duplex = false; // both sides of the sheet

    bool operator==(const TPrinterSettings&) const = default;
};

// The printer set-up: the settings to start from; the answer is the
// settings confirmed, nothing when cancelled.
struct TPrinterSetupQuestion {
    QString caption;
    TPrinterSettings current; // the default answer
};

class TQuestions {
public:
    virtual ~TQuestions() = default;
    // The button pressed; Cancel or Close when the box was closed otherwise.
    virtual TMsgButton Ask(const TMessageQuestion& question) = 0;
    // The text entered, nothing when cancelled.
    virtual std::optional<QString> Input(const TInputQuestion& question) = 0;
    // The file chosen, empty when cancelled.
    virtual QString ChooseFile(const TFileQuestion& question) = 0;
    // The printer settings confirmed; nothing when cancelled. By default the
    // current ones, as a person would who confirmed the dialog unchanged.
    virtual std::optional<TPrinterSettings> SetupPrinter(const TPrinterSetupQuestion& question)
    {
        return question.current;
    }
};

// The program's questions; the unattended answerer until a program installs another.
TQuestions& Questions();
// Installs the program's answerer; returns the previous one (for tests to put back).
std::unique_ptr<TQuestions> SetQuestions(std::unique_ptr<TQuestions> questions);

// Short forms of the usual questions.
void ShowMessage(const QString& text, TMsgKind kind = TMsgKind::Information);
TMsgButton MessageDlg(const QString& text, TMsgKind kind, QList<TMsgButton> buttons,
                      TMsgButton defaultButton = TMsgButton::None);
// A confirmation with Yes and Cancel; true on Yes.
bool ConfirmYesCancel(const QString& text);
// Where to save a document as a PDF file instead of printing it: the save
// dialog in the home folder, suggesting `documentName`.pdf; empty when
// cancelled.
QString AskPdfFile(const QString& documentName);

// Answers every question with its default, as a person would who pressed
// Enter, and logs the question and its answer (never a masked text).
class TUnattendedQuestions : public TQuestions {
public:
    using TLogger = std::function<void(const QString&)>;
    // Without a logger the answers go to the program's run log.
    explicit TUnattendedQuestions(TLogger logger = {});
    TMsgButton Ask(const TMessageQuestion& question) override;
    std::optional<QString> Input(const TInputQuestion& question) override;
    QString ChooseFile(const TFileQuestion& question) override;
    std::optional<TPrinterSettings> SetupPrinter(const TPrinterSetupQuestion& question) override;

private:
    void Log(const QString& question, const QString& answer) const;
    TLogger FLogger;
};

// Answers from a script, for tests: each kind of question takes the next
// answer queued for it; an unscripted question gets its default answer and is
// marked so. Every question is recorded.
class TScriptedQuestions : public TQuestions {
public:
    enum class TKind { Message, Input, File, Printer };
    struct TAsked {
        TKind kind;
        TMessageQuestion message; // for a message
        TInputQuestion input;     // for an input box
        TFileQuestion file;       // for a file dialog
        bool scripted = false;
        TPrinterSetupQuestion printer; // for the printer set-up
    };

    void AnswerButton(TMsgButton button) { FButtons.push_back(button); }
    void AnswerInput(std::optional<QString> text) { FInputs.push_back(std::move(text)); }
    void AnswerFile(QString fileName) { FFiles.push_back(std::move(fileName)); }
    void AnswerPrinter(std::optional<TPrinterSettings> settings) { FPrinters.push_back(std::move(settings)); }

    TMsgButton Ask(const TMessageQuestion& question) override;
    std::optional<QString> Input(const TInputQuestion& question) override;
    QString ChooseFile(const TFileQuestion& question) override;
    std::optional<TPrinterSettings> SetupPrinter(const TPrinterSetupQuestion& question) override;

    const QList<TAsked>& Asked() const { return FAsked; }
    // Questions that found no scripted answer.
    qsizetype Unscripted() const;

private:
    std::deque<TMsgButton> FButtons;
    std::deque<std::optional<QString>> FInputs;
    std::deque<QString> FFiles;
    std::deque<std::optional<TPrinterSettings>> FPrinters;
    QList<TAsked> FAsked;
};

} // namespace rudivi
