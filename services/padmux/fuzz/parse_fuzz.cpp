// Feeds arbitrary datagrams to Padmux's Parse, as a console port would: no
// read past what arrived, and the record only ever takes a whole status.
#include "services/padmux/padmux.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Hall {
    std::vector<unsigned char> memory = std::vector<unsigned char>(rudivi::link::PanelsBlockSize, 0);
    rudivi::padmux::TPadmuxServer server {rudivi::link::PanelsView(memory.data()),
                                          rudivi::padmux::TNetwork {{}, [](const std::string&) {
                                              return std::string("10.77.0.255");
                                          }}};
    Hall() { server.InitialiseBlock(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Hall hall;
    // An exact-size copy, so that any read past the end is caught.
    std::vector<char> datagram(data, data + size);
    const int console = size > 0 ? data[0] % rudivi::link::ConsoleCount : 0;
    const auto from = rudivi::link::TUdpPeer::FromText("10.77.0.2", 40000);
    hall.server.Parse(console, false, datagram.data(), datagram.size(), from);
    if (size % 7 == 0)
        hall.server.Tick();
    return 0;
}
