// The Operator's desk: the state its window shows and every action of its
// controls, sent to the Server through one exchange function. The window
// only wires its controls to these calls and repaints from the state; tests
// drive the desk against the real Server.
#pragma once

#include "link/message.h"
#include "operator/agenda_lists.h"
#include "operator/desk_logic.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace operator_desk {

// One exchange with the Server: the reply's header ("" when no reply came)
// and its values.
using TExchange = std::function<QString(const QString& verb, const rudivi::link::TArrayOfVariant& values,
                                        rudivi::link::TArrayOfVariant* reply)>;

// [Times] and [Main] values the desk works with.
struct TDeskSettings {
    int voteSeconds = 7;    // [Times] Rudivi
    int signalSeconds = 60; // [Times] SignalTimer
    bool warningSignal = true; // [Main] WarningSignal
};

class TOperatorDesk {
public:
    TOperatorDesk(TExchange exchange, TDeskSettings settings);

    // Hooks the window sets: a sound to play (file name), a line for the log,
    // and the reloads a push asks for, which must run after the exchange
    // that delivered the push (the window queues them).
    std::function<void(TDeskSound)> onSound;
    std::function<void(const QString&)> onLog;
    std::function<void(std::function<void()>)> postAfterExchange;
    // Runs the work that follows a started countdown after the short wait
    // (100 ms in the window); without it the work runs at once.
    std::function<void(std::function<void()>)> waitAfterStart;
    // Start refused because of its seconds: the text the operator is told.
    std::function<void(const QString&)> onRefused;

    // Start-up: "SESSION" (the title), then the lists and the two lines.
    void AskSession();
    void LoadAtStart();
    // After the lost link came back: pushes sent meanwhile are lost.
    void AfterReconnect();

    // The controls.
    void PressModeButton(QStringView name);
    // The slider moved by the operator: the preset seconds it matches, if any.
    std::optional<int> SliderMoved(int minutes);
    // "тайное" pressed or released; true when the mode buttons are all to be released.
    bool SecretClicked(bool down);
    void BellClicked(bool down) { bell_ = down; }
    // Returns false when nothing was sent (counting, no mode, 0 seconds, or
    // seconds RunSecondsAllowed refuses: logged and told through onRefused).
    bool Start();
    void Stop();
    void Pause();
    void Clear();
    void TestClicked(bool down);
    void MeetingClicked();
    void AnthemClicked(bool velmor);
    void NoSpeakerClicked();
    // The two sound-check buttons.
    void SoundCheck(TDeskSound sound) const { Play(sound); }
    // The timer's tick (100 ms): the gauge and its sounds.
    TGauge::TTick Tick();
    // The link's push.
    void OnPush(const QString& verb, const rudivi::link::TArrayOfVariant& values);
    // The lost link: the countdown is hidden.
    void LinkLost();

    // The lists: a double click on an agenda item or a speaker.
    bool ChooseItem(TListId id, int index);
    bool ChooseSpeaker(TListId id, int index);
    // "Все закладки", "Рассмотренные", "AGENDA", "AGENDAUX".
    void ReloadAgenda();
    void ReloadAgendaAux();
    void AllBookmarks();
    void ShowPast();
    // The page "Шаблоны" became active.
    void TemplatesShown();

    // What the window shows.
    const TModeChoice& Choice() const { return choice_; }
    const TGauge& Gauge() const { return gauge_; }
    const TAgendaLists& Lists() const { return lists_; }
    const QString& Title() const { return title_; }
    bool TestMode() const { return testMode_; }
    bool SecretDown() const { return secretDown_; }
    bool Bell() const { return bell_; }
    const QString& GaugeCaption() const { return gaugeCaption_; }
    const QString& Label3() const { return label3_; }
    const QString& SpeakerLabel() const { return speakerLabel_; }
    bool TestDown() const { return testDown_; }
    QString TestWarning() const { return testDown_ ? kTestWarning : QString(); }
    const rudivi::TLangString& MeetingLine() const { return meeting_; }
    const rudivi::TLangString& AnthemLine() const { return anthem_; }

private:
    QString Send(const QString& verb, const rudivi::link::TArrayOfVariant& values = {},
                 rudivi::link::TArrayOfVariant* reply = nullptr);
    TLoadReply LoadText(const QString& name);
    TLoadReply ReadStored(const QString& name, const QString& text) const;
    void LoadLines();
    void SetSession(const rudivi::link::TArrayOfVariant& values);
    void SendChapter(const QString& russian, const QString& velmor, bool withChanged, bool changed);
    void Log(const QString& text) const;
    void Play(TDeskSound sound) const;
    void AfterStartWait(std::function<void()> work);
    void RefuseSeconds();

    TExchange exchange_;
    TDeskSettings settings_;
    TModeChoice choice_;
    TGauge gauge_;
    TAgendaLists lists_;
    rudivi::TLangString meeting_;
    rudivi::TLangString anthem_;
    QString title_;
    QString gaugeCaption_;
    QString label3_;
    QString speakerLabel_;
    bool secretDown_ = false;
    bool bell_ = true;
    bool testMode_ = false; // the meeting's test flag from "SESSION"
    bool testDown_ = false; // "тест" pressed by the operator
    std::uint64_t countdowns_ = 0; // started countdowns, so that a late start sound knows its own
};

} // namespace operator_desk
