// Feeds an arbitrary byte stream, in chunks of varying size, to the frame
// reader of a connection and to the lenient unpacker: nothing may crash, leak
// or grow past the reader's bound, and every message taken out must pack back
// into a frame that reads the same.
#include "link/message.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rudivi::link;

namespace {

constexpr std::int64_t kBound = 1 << 16;

void CheckRoundTrip(const TMessage& m)
{
    if (m.header.isEmpty())
        return; // an empty header packs to nothing
    const QByteArray packed = PackMessage(m.header, m.params);
    if (packed.size() <= 8)
        return; // read back as a bare header, by design
    const std::optional<TMessage> again = ParseMessage(packed);
    if (!again || !(*again == m))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the chunk size, so that frames split anywhere.
    const std::size_t chunk = 1 + data[0] % 61;
    const char* p = reinterpret_cast<const char*>(data + 1);
    std::size_t left = size - 1;

    TFrameReader reader(kBound, [](const QString&) {});
    while (left > 0) {
        const std::size_t n = left < chunk ? left : chunk;
        if (!reader.Append(QByteArrayView(p, static_cast<qsizetype>(n))))
            break;
        p += n;
        left -= n;
        while (std::optional<TMessage> m = reader.Next())
            CheckRoundTrip(*m);
        if (reader.Pending() > kBound + static_cast<std::int64_t>(chunk))
            std::abort();
    }

    QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    while (!buffer.isEmpty()) {
        const qsizetype before = buffer.size();
        QString header;
        TArrayOfVariant params;
        UnpackMessage(buffer, header, params);
        if (buffer.size() >= before)
            std::abort(); // every call must make progress
    }
    return 0;
}
