/*
 * Turns a reader line into the card number the system uses. CardRawCode parses the line's facility
 * and number into a raw code, DecodeCardBits moves each of that code's low 24 bits to its own
 * place through the mask table, and TCardLineBuffer runs both behind the shared line buffer.
 */
#include "registration/cardreader/card_code.h"

#include "runtime/myfuncs.h"
#include "runtime/str_utils.h"

#include <QString>

#include <array>
#include <cstdint>

namespace rudivi::registration {

namespace {

// Card bit of each raw bit 0..23, as single-bit masks in raw bit order.
constexpr std::array<std::uint32_t, 24> kCardBitMasks = {
    1u << 9,  1u << 5,  1u << 4,  1u << 10, 1u << 3,  1u << 11, 1u << 8,  1u << 0,
    1u << 1,  1u << 7,  1u << 2,  1u << 6,  1u << 14, 1u << 12, 1u << 15, 1u << 13,
    1u << 17, 1u << 19, 1u << 16, 1u << 18, 1u << 22, 1u << 20, 1u << 23, 1u << 21,
};

} // namespace

int DecodeCardBits(int rawCode)
{
    // Unsigned, so that testing and setting bits cannot touch a sign; the loop stops at bit 23, so
    // bits 24..31 never reach the result.
    const auto raw = static_cast<std::uint32_t>(rawCode);
    std::uint32_t card = 0;
    // Every mask holds a single bit and the 24 targets all differ, so the card has as many set
    // bits as the raw code's low 24 bits.
    for (std::size_t bit = 0; bit < kCardBitMasks.size(); ++bit)
        if (raw & (1u << bit))
            card |= kCardBitMasks[bit];
    return static_cast<int>(card);
}

int CardRawCode(QByteArrayView line)
{
    const QString text = QString::fromLatin1(line);
    // Unsigned arithmetic makes an oversized facility wrap instead of overflowing; for example,
    // "Z2 12,34567" gives 34567 + 12 * 65536 = 820999.
    const auto facility = static_cast<std::uint32_t>(StrToIntDef(TextBetween(text, " ", ","), 0));
    const auto number = static_cast<std::uint32_t>(StrToIntDef(TextBetween(text, ",", "\r"), 0));
    return static_cast<int>(number + facility * 65536u);
}

std::optional<int> TCardLineBuffer::Receive(QByteArrayView bytes)
{
    const std::optional<QByteArray> line = FLines.Receive(bytes);
    // A read that completes no line and a line whose code parses to 0 both give no card.
    const int raw = line ? CardRawCode(*line) : 0;
    if (raw == 0)
        return std::nullopt;
    return DecodeCardBits(raw);
}

} // namespace rudivi::registration
