// Any datagram read as an SNTP reply: never reads past what arrived, and a
// reply that counts always has both times set.
#include "runtime/os/sntp.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t originate = 0;
    if (size >= 8)
        std::memcpy(&originate, data, 8);
    const QByteArrayView datagram(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto reply = rudivi::os::ParseSntpReply(datagram, originate);
    if (reply && (reply->receive == 0 || reply->transmit == 0 || size < 48))
        std::abort();
    return 0;
}
