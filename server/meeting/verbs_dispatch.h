// Every application verb a workstation sends reaches ReceiveData, in the
// thread of its connection: one handler per verb, found through one table
// that also says who may send the verb and what its parameters are. Each
// handler answers ("OK" with values, or "NO"), changes the meeting state,
// queues the pushes for other workstations and forwards the verbs that
// change state to the clone, in the order its row of the catalogue gives.
#pragma once

#include <atomic>
#include <functional>

#include <QString>

#include "link/message.h"
#include "server/meeting/meeting_calls.h"

namespace rudivi::server {

class ConsoleControl;
class MeetingModel;
class TMessageOut;
class VerbLink;
class VerbSettings;
class VerbStores;

// One received message: the sender's login (empty when it never logged in),
// its address, the verb and its values.
struct VerbRequest {
    const QString& Login;
    const QString& IP;
    const QString& Verb;
    const link::TArrayOfVariant& Params;
};

// Sends the answer on the sender's connection.
using VerbReply = std::function<void(const QString& answer, const link::TArrayOfVariant& values)>;

class VerbDispatcher {
public:
    struct Parts {
        MeetingModel& Model;
        ConsoleControl& Consoles;
        TMessageOut& Out;
        MeetingLog& Log;
        MeetingRecords& Records;
        StatusPanels& Status;
        VerbSettings& Settings;
        VerbStores& Stores;
        VerbLink& Link;
    };

    static constexpr int kTickIntervalMs = 1000;
    // "ENTRANCE" with more cards than this is refused.
    static constexpr int kMaxEntranceCards = 1000;
    static constexpr int kRereadPauseMs = 500;

    // The longest texts the verbs store; a longer one is refused with "NO"
    // and a log line, and nothing is stored. A stored file's name, and a
    // seat's console address and name in the plan:
    static constexpr qsizetype kMaxNameLength = 255;
    // A stored file's text (characters) or bytes, a list text of "AGENDA",
    // and the plan text of "SAVEPLAN":
    static constexpr qsizetype kMaxFileLength = 1024 * 1024;
    // The agenda item and the speaker ("CHAPTER", "SPEAKER"): the longest
    // line of an agenda text.
    static constexpr qsizetype kMaxItemLength = 4000;

    explicit VerbDispatcher(const Parts& parts);

    // The OnMessage hook of the Server's link.
    void ReceiveData(const VerbRequest& request, const VerbReply& reply);

    // The box "расширенный": the log line of a verb names its sender too.
    void SetDetailedLog(bool detailed) { FDetailed = detailed; }

    // Whether the catalogue knows the verb (a verb it does not know gets no answer).
    static bool KnownVerb(const QString& verb);

private:
    class Call;
    using Handler = void (VerbDispatcher::*)(Call&);
    struct Verb {
        const char* Name;
        const char* Senders; // logins separated by ","; empty: sent by nobody in this system
        const char* Kinds;   // one letter a value: I integer, B Boolean, T text, Y bytes; lower case optional
        Handler Handle;
    };
    static const Verb kCatalogue[];
    static const Verb* Find(const QString& verb);

    void LogVerb(const VerbRequest& request);

    void Push(const char* login, const char* verb, const link::TArrayOfVariant& params);
    void Forward(const Call& call);
    void Log(MeetingLogLevel level, const QString& text, const MeetingLogParams& params = {});
    // A value past its bound: logged, answered "NO"; false then.
    bool WithinBound(Call& c, qsizetype index, qsizetype length, qsizetype bound);
    // Runs a store; a failure of the database is logged and answered "NO"
    // (never "OK"); false then.
    bool Stored(Call& c, const std::function<void()>& store);

    // File store
    void AskFirst(Call& c);
    void LoadFile(Call& c);
    void LoadText(Call& c);
    void SaveFile(Call& c);
    void SaveText(Call& c);
    void DeleteFile(Call& c);
    void FileList(Call& c);
    // Meeting settings and the entrance
    void Session(Call& c);
    void GetNumProtocol(Call& c);
    void Entrance(Call& c);
    void ChairSend(Call& c);
    void AlienCard(Call& c);
    // Microphones and lists
    void MicState(Call& c);
    void MicStates(Call& c);
    void SendList(Call& c);
    void StopSend(Call& c);
    // Modes
    void Run(Call& c);
    void Pause(Call& c);
    void Stop(Call& c);
    void Clear(Call& c);
    // Seats and cards
    void GetPlace(Call& c);
    void GetCards(Call& c);
    void GetEntrance(Call& c);
    void GetEntranceNum(Call& c);
    void ExecCall(Call& c);
    // Agenda and speakers
    void Chapter(Call& c);
    void Speaker(Call& c);
    void Agenda(Call& c);
    void AgendaAux(Call& c);
    // Photos, messages, plan, deputies
    void LoadPhoto(Call& c);
    void LoadBigPhoto(Call& c);
    void LoadPhotoPlace(Call& c);
    void Message(Call& c);
    void LoadPlan(Call& c);
    void SavePlan(Call& c);
    void SavePlace(Call& c);
    void Deputates(Call& c);
    void Tablets(Call& c);
    void Test(Call& c);
    void SetSchema(Call& c);
    void ClearSchema(Call& c);

    void PhotoOfCard(Call& c, std::int32_t card, bool big);
    void PushEntranceCount(bool chairSend, int count);

    Parts FParts;
    std::atomic<bool> FDetailed{true}; // set on the main thread, read by the connection threads
};

} // namespace rudivi::server
