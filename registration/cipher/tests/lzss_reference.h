#pragma once
// An LZSS decoder for tests, written from the stream's description alone: a
// 4096-byte ring of zero bytes written from position 4078 on; groups of a
// flag byte, its bits from bit 0 up, 1 = one literal byte, 0 = a match of
// two bytes (the low 8 bits of the ring position, then its high 4 bits in
// the upper nibble and the length - 3 in the lower one), copied a byte at a
// time through the ring. The input may end anywhere.
#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>

namespace rudivi::registration::testing {

struct TLzssItem {
    bool literal = true;
    int position = 0; // of a match
    int length = 1;
};

struct TLzssStream {
    QByteArray plain;
    QList<TLzssItem> items;
    int groups = 0;
    bool endsWithEmptyGroup = false; // a last flag byte with no item after it
};

inline TLzssStream ReferenceDecode(const QByteArray& packed)
{
    TLzssStream stream;
    std::array<std::uint8_t, 4096> ring{};
    int write = 4096 - 18;
    auto put = [&](std::uint8_t byte) {
        stream.plain.append(static_cast<char>(byte));
        ring[static_cast<std::size_t>(write)] = byte;
        write = (write + 1) % 4096;
    };
    qsizetype at = 0;
    while (at < packed.size()) {
        const auto flags = static_cast<std::uint8_t>(packed[at++]);
        ++stream.groups;
        stream.endsWithEmptyGroup = at == packed.size();
        for (int bit = 0; bit < 8 && at < packed.size(); ++bit) {
            if (flags & (1 << bit)) {
                put(static_cast<std::uint8_t>(packed[at++]));
                stream.items.append(TLzssItem{});
                continue;
            }
            if (at + 1 >= packed.size())
                return stream; // half a match: the input ended
            const auto low = static_cast<std::uint8_t>(packed[at]);
            const auto high = static_cast<std::uint8_t>(packed[at + 1]);
            at += 2;
            const int position = low | ((high >> 4) << 8);
            const int length = (high & 0x0F) + 3;
            for (int k = 0; k < length; ++k)
                put(ring[static_cast<std::size_t>((position + k) % 4096)]);
            stream.items.append(TLzssItem{false, position, length});
        }
    }
    return stream;
}

} // namespace rudivi::registration::testing
