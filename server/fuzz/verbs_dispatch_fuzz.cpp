// Feeds arbitrary messages from arbitrary logins to the verb dispatcher:
// whatever the values, a verb is answered at most once and never reads past
// its values or outside the seat table and the console block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "link/message.h"
#include "server/meeting/console_control.h"
#include "server/meeting/meeting_model.h"
#include "server/store/message_out.h"
#include "server/tests/meeting_doubles.h"
#include "server/tests/verbs_fakes.h"
#include "server/meeting/verbs_dispatch.h"

using namespace rudivi;
using namespace rudivi::server;

namespace {

// Accepts every outgoing message and reports success, so a dispatch never fails on storing its
// output.
struct NullOut : TMessageOut {
    bool OutMessage(const QString&, const QString&, const link::TArrayOfVariant&) override { return true; }
};

// The first byte picks a login modulo the count, the empty login included: byte 10 with nine
// entries picks "Operator".
const char* const kLogins[] = {"", "Operator", "Chairman", "Boardex", "Mixer", "Call", "Agenda", "Hall", "Member"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The two leading bytes choose login and mode, so shorter input is skipped.
    if (size < 2)
        return 0;
    const QString login = QString::fromLatin1(kLogins[data[0] % std::size(kLogins)]);
    // The meeting's mode type ranges over 0 to 12; byte 200 gives 200 % 13 = 5.
    const int mode = data[1] % 13;
    const std::optional<link::TMessage> message =
        link::ParseMessage(QByteArrayView(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2)));
    // Bytes that do not parse as one message end the run without dispatching.
    if (!message)
        return 0;

    auto block = std::make_unique<link::TPanelsBlock>();
    link::InitPanelsBlock(*block, 0);
    // The 1 ms lock limit keeps any lock wait in a run short.
    ConsoleControl consoles(block.get(), std::chrono::milliseconds(1));
    MeetingModel model;
    model.With([&](MeetingState& s) {
        // Only seat 1 has an address, giving console 101 - 100 = 1; the others stay empty, which
        // GetPanelIdx maps to -1.
        s.Seats.resize(5);
        s.Seats[1].IP = QStringLiteral("10.77.0.101");
        s.Mode.ModeType = mode;
    });
    NullOut out;
    testing::RecordedCalls calls;
    testing::FakeSettings settings;
    testing::FakeStores stores;
    testing::FakeLink linkCalls;
    VerbDispatcher dispatcher({model, consoles, out, calls, calls, calls, settings, stores, linkCalls});

    int answers = 0;
    // The sender's address gives no console index, since 2 - 100 is below zero.
    const QString ip = QStringLiteral("10.77.0.2");
    dispatcher.ReceiveData({login, ip, message->header, message->params},
                           [&](const QString&, const link::TArrayOfVariant&) { ++answers; });
    // Aborting makes a second answer show up as a fuzzer crash.
    if (answers > 1)
        std::abort();
    return 0;
}
