#include "runtime/questions.h"

#include "runtime/runlog.h"

#include <algorithm>

namespace rudivi {

namespace {

std::unique_ptr<TQuestions>& Installed()
{
    static std::unique_ptr<TQuestions> questions = std::make_unique<TUnattendedQuestions>();
    return questions;
}

// Takes the next queued answer, if any.
template <typename T>
std::optional<T> TakeNext(std::deque<T>& queue)
{
    if (queue.empty())
        return std::nullopt;
    T next = std::move(queue.front());
    queue.pop_front();
    return next;
}

QString Quoted(const QString& text) { return QStringLiteral("«") + text + QStringLiteral("»"); }

} // namespace

QString ButtonText(TMsgButton button)
{
    switch (button) {
    case TMsgButton::None: return QString();
    case TMsgButton::Ok: return QStringLiteral("OK");
    case TMsgButton::Cancel: return QStringLiteral("Отмена");
    case TMsgButton::Abort: return QStringLiteral("Прервать");
    case TMsgButton::Retry: return QStringLiteral("Повторить");
    case TMsgButton::Ignore: return QStringLiteral("Пропустить");
    case TMsgButton::Yes: return QStringLiteral("Да");
    case TMsgButton::No: return QStringLiteral("Нет");
    case TMsgButton::Close: return QStringLiteral("Закрыть");
    }
    return QString();
}

TMsgButton TMessageQuestion::DefaultAnswer() const
{
    if (defaultButton != TMsgButton::None && buttons.contains(defaultButton))
        return defaultButton;
    return buttons.isEmpty() ? TMsgButton::Ok : buttons.first();
}

TQuestions& Questions() { return *Installed(); }

std::unique_ptr<TQuestions> SetQuestions(std::unique_ptr<TQuestions> questions)
{
    if (!questions)
        questions = std::make_unique<TUnattendedQuestions>();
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
    return MessageDlg(text, TMsgKind::Confirmation, {TMsgButton::Yes, TMsgButton::Cancel}) == TMsgButton::Yes;
}

TUnattendedQuestions::TUnattendedQuestions(TLogger logger) : FLogger(std::move(logger)) {}

void TUnattendedQuestions::Log(const QString& question, const QString& answer) const
{
    const QString line = QStringLiteral("Без оператора: ") + question + QStringLiteral(" — ответ: ") + answer;
    if (FLogger)
        FLogger(line);
    else
        WriteLog(line);
}

TMsgButton TUnattendedQuestions::Ask(const TMessageQuestion& question)
{
    const TMsgButton answer = question.DefaultAnswer();
    Log(Quoted(question.text), ButtonText(answer));
    return answer;
}

std::optional<QString> TUnattendedQuestions::Input(const TInputQuestion& question)
{
    Log(Quoted(question.prompt), question.masked ? QStringLiteral("OK (скрытый текст)") : Quoted(question.value));
    return question.value;
}

QString TUnattendedQuestions::ChooseFile(const TFileQuestion& question)
{
    Log(Quoted(question.caption), question.fileName.isEmpty() ? ButtonText(TMsgButton::Cancel) : Quoted(question.fileName));
    return question.fileName;
}

TMsgButton TScriptedQuestions::Ask(const TMessageQuestion& question)
{
    const auto next = TakeNext(FButtons);
    FAsked.append({TKind::Message, question, {}, {}, next.has_value()});
    return next.value_or(question.DefaultAnswer());
}

std::optional<QString> TScriptedQuestions::Input(const TInputQuestion& question)
{
    const auto next = TakeNext(FInputs);
    FAsked.append({TKind::Input, {}, question, {}, next.has_value()});
    return next ? *next : std::optional<QString>(question.value);
}

QString TScriptedQuestions::ChooseFile(const TFileQuestion& question)
{
    const auto next = TakeNext(FFiles);
    FAsked.append({TKind::File, {}, {}, question, next.has_value()});
    return next.value_or(question.fileName);
}

qsizetype TScriptedQuestions::Unscripted() const
{
    return std::count_if(FAsked.cbegin(), FAsked.cend(), [](const TAsked& a) { return !a.scripted; });
}

} // namespace rudivi
