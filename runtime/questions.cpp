/*
 * Sends every dialog the programs ask through one installed TQuestions object, held in a static
 * and swapped with SetQuestions. The free helpers build a question and hand it to Questions().
 * TUnattendedQuestions answers each question with its default and logs the exchange.
 * TScriptedQuestions answers from queues of prepared answers, falls back to the same defaults when
 * a queue is empty, and records every question it was asked.
 */
#include "runtime/questions.h"

#include "runtime/runlog.h"

#include <QDir>

#include <algorithm>

namespace rudivi {

namespace {

std::unique_ptr<TQuestions>& Installed()
{
    // Unattended answers are installed from the start, so asking before any SetQuestions call
    // never meets a null object.
    static std::unique_ptr<TQuestions> questions = std::make_unique<TUnattendedQuestions>();
    return questions;
}

// Takes the next queued answer into `answer`; false when none is queued.
template <typename T>
bool TakeNext(std::deque<T>& queue, T& answer)
{
    if (queue.empty())
        return false;
    // Moved out before the pop so the front element's contents survive its removal.
    answer = std::move(queue.front());
    queue.pop_front();
    return true;
}

QString InGuillemets(const QString& text) { return QStringLiteral("«") + text + QStringLiteral("»"); }

} // namespace

QString ButtonText(TMsgButton button)
{
    switch (button) {
    case TMsgButton::None: return QString();
    case TMsgButton::Ok: return QStringLiteral("ОК");
    case TMsgButton::Cancel: return QStringLiteral("Отмена");
    case TMsgButton::Abort: return QStringLiteral("Прервать");
    case TMsgButton::Retry: return QStringLiteral("Повторить");
    case TMsgButton::Ignore: return QStringLiteral("Пропустить");
    case TMsgButton::Yes: return QStringLiteral("Да");
    case TMsgButton::No: return QStringLiteral("Нет");
    case TMsgButton::Close: return QStringLiteral("Закрыть");
    }
    // Reached only for a value outside the enumerators, which gets the empty text like None.
    return QString();
}

TMsgButton TMessageQuestion::DefaultAnswer() const
{
    // The default counts only if it is among the buttons. With buttons {Yes, Cancel} and default
    // No the answer is Yes, and with no buttons at all it is Ok.
    if (defaultButton != TMsgButton::None && buttons.contains(defaultButton))
        return defaultButton;
    return buttons.isEmpty() ? TMsgButton::Ok : buttons.first();
}

TQuestions& Questions() { return *Installed(); }

std::unique_ptr<TQuestions> SetQuestions(std::unique_ptr<TQuestions> questions)
{
    // A null argument installs a fresh unattended object, so Questions() never dereferences null.
    if (!questions)
        questions = std::make_unique<TUnattendedQuestions>();
    // After the swap the argument holds the previous object, which goes back to the caller.
    std::swap(Installed(), questions);
    return questions;
}

void ShowMessage(const QString& text, TMsgKind kind)
{
    TMessageQuestion question;
    question.kind = kind;
    question.text = text;
    Questions().Ask(question);
}

TMsgButton MessageDlg(const QString& text, TMsgKind kind, QList<TMsgButton> buttons, TMsgButton defaultButton)
{
    TMessageQuestion question;
    question.kind = kind;
    question.text = text;
    question.buttons = std::move(buttons);
    question.defaultButton = defaultButton;
    return Questions().Ask(question);
}

bool ConfirmYesCancel(const QString& text)
{
    // Any answer other than Yes, Cancel included, counts as no.
    return MessageDlg(text, TMsgKind::Confirmation, {TMsgButton::Yes, TMsgButton::Cancel}) == TMsgButton::Yes;
}

QString AskPdfFile(const QString& documentName)
{
    TFileQuestion question;
    question.mode = TFileQuestion::TMode::Save;
    question.caption = QStringLiteral("Сохранить в файл PDF");
    question.folder = QDir::homePath();
    QString name = documentName;
    // A slash would split the name into folders, so "Отчёт 1/2" becomes "Отчёт 1_2.pdf".
    name.replace(u'/', u'_');
    question.fileName = (name.isEmpty() ? QStringLiteral("Документ") : name) + QStringLiteral(".pdf");
    question.filter = QStringLiteral("PDF (*.pdf)");
    return Questions().ChooseFile(question);
}

TUnattendedQuestions::TUnattendedQuestions(TLogger logger) : FLogger(std::move(logger)) {}

void TUnattendedQuestions::Log(const QString& question, const QString& answer) const
{
    const QString line = QStringLiteral("Без оператора: ") + question + QStringLiteral(" — ответ: ") + answer;
    // Without a logger of its own, the line goes to the shared run log.
    if (FLogger)
        FLogger(line);
    else
        WriteLog(line);
}

std::optional<TPrinterSettings> TUnattendedQuestions::SetupPrinter(const TPrinterSetupQuestion& question)
{
    const TPrinterSettings& now = question.current;
    // Named by the first that is set: output file, then printer name, then the default printer.
    const QString target = !now.outputFileName.isEmpty() ? now.outputFileName
                           : !now.printerName.isEmpty()  ? now.printerName
                                                         : QStringLiteral("принтер по умолчанию");
    Log(InGuillemets(question.caption), ButtonText(TMsgButton::Ok) + QStringLiteral(", ") + InGuillemets(target));
    // The current settings come back unchanged, as if OK were pressed.
    return now;
}

TMsgButton TUnattendedQuestions::Ask(const TMessageQuestion& question)
{
    const TMsgButton answer = question.DefaultAnswer();
    Log(InGuillemets(question.text), ButtonText(answer));
    return answer;
}

std::optional<QString> TUnattendedQuestions::Input(const TInputQuestion& question)
{
    // A masked value is never written to the log; the log records only that OK was given.
    Log(InGuillemets(question.prompt), question.masked ? ButtonText(TMsgButton::Ok) + QStringLiteral(" (скрытый текст)") : InGuillemets(question.value));
    return question.value;
}

QString TUnattendedQuestions::ChooseFile(const TFileQuestion& question)
{
    // An empty file name is logged as Cancel, and the empty name is returned.
    Log(InGuillemets(question.caption), question.fileName.isEmpty() ? ButtonText(TMsgButton::Cancel) : InGuillemets(question.fileName));
    return question.fileName;
}

TMsgButton TScriptedQuestions::Ask(const TMessageQuestion& question)
{
    TMsgButton answer = question.DefaultAnswer();
    // A queued answer replaces the default. When the queue is empty the default stands and the
    // question counts as unscripted.
    const bool scripted = TakeNext(FButtons, answer);
    FAsked.append({TKind::Message, question, {}, {}, scripted, {}});
    return answer;
}

std::optional<QString> TScriptedQuestions::Input(const TInputQuestion& question)
{
    std::optional<QString> answer = question.value;
    const bool scripted = TakeNext(FInputs, answer);
    FAsked.append({TKind::Input, {}, question, {}, scripted, {}});
    return answer;
}

QString TScriptedQuestions::ChooseFile(const TFileQuestion& question)
{
    QString answer = question.fileName;
    const bool scripted = TakeNext(FFiles, answer);
    FAsked.append({TKind::File, {}, {}, question, scripted, {}});
    return answer;
}

std::optional<TPrinterSettings> TScriptedQuestions::SetupPrinter(const TPrinterSetupQuestion& question)
{
    std::optional<TPrinterSettings> answer = question.current;
    const bool scripted = TakeNext(FPrinters, answer);
    FAsked.append({TKind::Printer, {}, {}, {}, scripted, question});
    return answer;
}

qsizetype TScriptedQuestions::Unscripted() const
{
    // Counts the questions that fell back to a default; three questions with one queued answer
    // give 2.
    return std::count_if(FAsked.cbegin(), FAsked.cend(), [](const TAsked& a) { return !a.scripted; });
}

} // namespace rudivi
