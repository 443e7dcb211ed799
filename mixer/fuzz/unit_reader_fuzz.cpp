// Feeds an arbitrary byte stream of the central unit, cut into blocks whose
// sizes the input's first bytes choose, to the Mixer's reader: nothing may
// crash or read past the bytes received, the buffered tail stays within one
// message, and every delivered list has its FnId's layout.
#include "mixer/dcn_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace rudivi::mixer;
namespace VT = rudivi::link::VarType;

namespace {

bool AllOf(const TArrayOfVariant& v, std::uint16_t type)
{
    for (const TVariant& x : v)
        if (x.Type() != type)
            return false;
    return true;
}

bool Pairs(const TArrayOfVariant& v, std::uint16_t second)
{
    if (v.size() % 2 != 0)
        return false;
    for (qsizetype i = 0; i < v.size(); i += 2)
        if (v[i].Type() != VT::Word || v[i + 1].Type() != second)
            return false;
    return true;
}

bool Matches(const TArrayOfVariant& v, std::span<const TFieldSpec> layout)
{
    if (v.size() != static_cast<qsizetype>(layout.size()))
        return false;
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (v[static_cast<qsizetype>(i)].Type() != layout[i].type)
            return false;
    return true;
}

bool HasItsLayout(const TDCNMessage& m)
{
    const TArrayOfVariant& v = m.params;
    if (v.isEmpty())
        return true; // an empty body, an error reply, or an FnId without a layout
    if (m.Err != 0)
        return false;
    switch (m.header.FnId) {
    case 1:
        return v.size() == 3 && AllOf(v, VT::Word);
    case 4:
    case 37:
    case 46:
        return AllOf(v, VT::Word);
    case 6:
    case 7:
    case 11:
    case 14:
    case 15:
    case 18:
    case 19:
        return v.size() == 1 && AllOf(v, VT::Word);
    case 9:
    case 43:
        return Pairs(v, VT::Boolean);
    case 21:
    case 32:
        return Matches(v, kSettingsLayout);
    case 4102:
        return Matches(v, kVersionLayout);
    case 4147:
        return Pairs(v, VT::Byte);
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Two bytes pick the block sizes, so that messages split anywhere.
    const std::size_t first = 1 + data[0] % 97;
    const std::size_t rest = 1 + data[1] % 23;
    data += 2;
    size -= 2;

    TDCNReader reader([](const QString&) {});
    std::size_t received = 0;
    std::size_t taken = 0; // bytes of the messages handed on or skipped
    std::size_t block = first;
    while (size > 0) {
        const std::size_t n = size < block ? size : block;
        // Each block is a heap copy of its exact size: a read past it is caught.
        std::vector<char> copy(data, data + n);
        const bool ok = reader.Append(QByteArrayView(copy.data(), static_cast<qsizetype>(copy.size())));
        received += n;
        data += n;
        size -= n;
        block = rest;
        while (std::optional<TDCNMessage> m = reader.Next()) {
            if (m->header.Len < 16 || m->header.Len > kMaxMessageLen || !HasItsLayout(*m))
                std::abort();
            taken += m->header.Len;
        }
        if (taken > received)
            std::abort();
        if (reader.Pending() > static_cast<qsizetype>(kMaxMessageLen))
            std::abort();
        if (!ok)
            break;
    }
    return 0;
}
