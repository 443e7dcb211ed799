#pragma once
// The cipher's compressor (unit LZH): LZSS over a 4096-byte ring with an
// 18-byte look-ahead, matches of 3 to 18 bytes found in a binary search tree
// of the ring positions. The stream is groups of a flag byte (bit 0 first,
// 1 = a literal byte, 0 = a match) and up to eight items; a match is two
// bytes: the low 8 bits of its ring position, then the position's high 4
// bits in the upper nibble and the length - 3 in the lower one. Decoding ends
// where the input ends. Input and output pass through two 256 KB buffers
// between a reader and a writer callback. Also the check value CrcUpdate.
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace rudivi::registration {

// Fills up to `size` bytes at `buffer`; the count, 0 at the end of the input.
using TLzhReader = std::function<std::size_t(std::uint8_t* buffer, std::size_t size)>;
// Takes `size` bytes: each full output buffer, then the rest at the end.
using TLzhWriter = std::function<void(const std::uint8_t* data, std::size_t size)>;

// How the compressor takes and gives back its memory (tests make it fail).
struct TLzhMemory {
    std::function<void*(std::size_t)> allocate;
    std::function<void(void*)> release;
};

class TLzh {
public:
    static constexpr int kRingSize = 4096;
    static constexpr int kLookAhead = 18;
    static constexpr int kThreshold = 2;  // no match shorter than 3
    static constexpr int kSplayDepth = 30; // an insertion this deep rotates its node to the root
    static constexpr std::size_t kBufferSize = 262144;

    explicit TLzh(TLzhMemory memory = {});
    ~TLzh();
    TLzh(const TLzh&) = delete;
    TLzh& operator=(const TLzh&) = delete;

    // Takes both buffers and the tree area; when any cannot be had, the
    // others are given back and ECryptLib "TCryptLib: LZH init error" raised.
    void LZHInit();
    void LZHDone();

    // Both need LZHInit; the callbacks' own exceptions pass through.
    void LZHEncode(const TLzhReader& reader, const TLzhWriter& writer);
    void LZHDecode(const TLzhReader& reader, const TLzhWriter& writer);

    // Insertions of the last encoding whose node was rotated to the root.
    int Splays() const { return FSplays; }

private:
    struct TTree;

    void Begin(const TLzhReader& reader, const TLzhWriter& writer);
    int ReadByte();
    void WriteByte(std::uint8_t byte);
    void Flush();
    void InitTree();
    void InsertNode(int r);
    void DeleteNode(int p);
    void Rotate(int x);
    void Splay(int x);

    TLzhMemory FMemory;
    std::uint8_t* FInput = nullptr;
    std::uint8_t* FOutput = nullptr;
    TTree* FTree = nullptr;
    const TLzhReader* FReader = nullptr;
    const TLzhWriter* FWriter = nullptr;
    std::size_t FInCount = 0;
    std::size_t FInPos = 0;
    std::size_t FOutPos = 0;
    bool FInputEnded = false;
    int FMatchPosition = 0;
    int FMatchLength = 0;
    int FSplays = 0;
};

// The CRC-32 of ITU-T V.42 (reflected, polynomial $EDB88320) continued from
// crc over the bytes, without a final inversion; the cipher starts it at 0.
std::uint32_t CrcUpdate(std::uint32_t crc, QByteArrayView bytes);

} // namespace rudivi::registration
