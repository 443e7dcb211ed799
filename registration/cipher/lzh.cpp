/*
 * Implements the LZSS compressor and the CRC step. LZHInit takes the two I/O buffers and the tree
 * area through the memory callbacks, and LZHDone gives them back. Each encode or decode call
 * starts with Begin, which binds the reader and writer and zeroes the ring. ReadByte refills the
 * input buffer from the reader, WriteByte hands each full output buffer to the writer, and Flush
 * hands over the rest. Encoding keeps the positions of the last 4096 bytes in one binary tree per
 * first byte: it inserts each new position, deletes the one being overwritten, and splays deep
 * insertions to the root.
 */
#include "registration/cipher/lzh.h"

#include "registration/cipher/crypt_error.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

namespace rudivi::registration {

namespace {

constexpr int N = TLzh::kRingSize;
constexpr int F = TLzh::kLookAhead;
// kNil equals N, one past the last ring position. The link arrays have a slot N, so a write
// through an empty link, such as dad[lson[p]] when lson[p] is empty, lands in that spare slot and
// stays in bounds.
constexpr int kNil = N; // an empty link
// Nodes 0..N-1 are ring positions; N + 1 + c heads the tree of first byte c.
constexpr int kNodes = N + 1 + 256;

// Runs at compile time. Each entry starts as its index and is shifted right eight times, XORing in
// the polynomial whenever a 1 bit drops off.
constexpr std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Only tree heads are numbered above N: ring positions are 0..N-1, and N itself is the empty link.
bool IsHead(int node)
{
    return node > N;
}

} // namespace

// The ring (with a copy of its first F - 1 bytes behind it, so a key never
// wraps) and the search tree's links.
struct TLzh::TTree {
    std::uint8_t text[N + F - 1];
    // Parent, left child and right child of each node. A ring position whose dad is kNil is in no
    // tree, and DeleteNode ignores it.
    int dad[kNodes];
    int lson[kNodes];
    int rson[kNodes];
};

// The low byte of crc XOR the input byte selects a table entry, which is XORed with crc shifted
// down one byte. An empty view returns crc unchanged.
std::uint32_t CrcUpdate(std::uint32_t crc, QByteArrayView bytes)
{
    for (const char byte : bytes)
        crc = kCrcTable[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Missing callbacks fall back to malloc and free, so a TLzh built without memory hooks still
// works.
TLzh::TLzh(TLzhMemory memory) : FMemory(std::move(memory))
{
    if (!FMemory.allocate)
        FMemory.allocate = [](std::size_t size) { return std::malloc(size); };
    if (!FMemory.release)
        FMemory.release = [](void* block) { std::free(block); };
}

TLzh::~TLzh()
{
    LZHDone();
}

void TLzh::LZHInit()
{
    // A second LZHInit first releases the blocks of the first one, so nothing is held twice.
    LZHDone();
    FInput = static_cast<std::uint8_t*>(FMemory.allocate(kBufferSize));
    // Each allocation is tried only when the one before it succeeded. A failure at any step
    // therefore leaves tree null, and LZHDone releases whatever was taken.
    FOutput = FInput ? static_cast<std::uint8_t*>(FMemory.allocate(kBufferSize)) : nullptr;
    void* tree = FOutput ? FMemory.allocate(sizeof(TTree)) : nullptr;
    if (!tree) {
        LZHDone();
        throw ECryptLib(kLzhInitError);
    }
    // Placement new begins the tree's lifetime in the raw block. TTree holds only arrays of bytes
    // and ints, so LZHDone can release the block without calling a destructor.
    FTree = new (tree) TTree;
}

void TLzh::LZHDone()
{
    if (FTree)
        FMemory.release(FTree);
    if (FOutput)
        FMemory.release(FOutput);
    if (FInput)
        FMemory.release(FInput);
    // The pointers are reset, so a second LZHDone, or the one in the destructor, releases nothing
    // twice.
    FTree = nullptr;
    FOutput = nullptr;
    FInput = nullptr;
}

void TLzh::Begin(const TLzhReader& reader, const TLzhWriter& writer)
{
    // Throws before any callback is stored when LZHInit was never run or failed.
    if (!FTree)
        throw ECryptLib(kLzhInitError);
    // Only the addresses are kept, so the reader and writer must outlive the encode or decode
    // call.
    FReader = &reader;
    FWriter = &writer;
    FInCount = FInPos = FOutPos = 0;
    FInputEnded = false;
    // Both sides start from a zeroed ring, so a match that points into the still-unwritten part of
    // the ring expands to zero bytes the same way in both directions.
    std::fill(std::begin(FTree->text), std::end(FTree->text), std::uint8_t(0));
}

// Returns the next byte, or -1 at the end of input. Once the reader has returned 0, FInputEnded
// stops any further reader calls, and the min guards against a reader that reports more than the
// buffer holds.
int TLzh::ReadByte()
{
    if (FInPos == FInCount) {
        if (FInputEnded)
            return -1;
        FInCount = std::min((*FReader)(FInput, kBufferSize), kBufferSize);
        FInPos = 0;
        if (FInCount == 0) {
            FInputEnded = true;
            return -1;
        }
    }
    return FInput[FInPos++];
}

// The writer receives whole kBufferSize chunks as they fill, and Flush delivers the tail.
void TLzh::WriteByte(std::uint8_t byte)
{
    FOutput[FOutPos++] = byte;
    if (FOutPos == kBufferSize)
        Flush();
}

void TLzh::Flush()
{
    if (FOutPos > 0)
        (*FWriter)(FOutput, FOutPos);
    FOutPos = 0;
}

// Empties every first-byte tree, whose root hangs on the head's right link, and marks every ring
// position as being outside the trees. Children of positions are set when each position is
// inserted.
void TLzh::InitTree()
{
    TTree& t = *FTree;
    for (int i = N + 1; i < kNodes; ++i)
        t.rson[i] = kNil;
    for (int i = 0; i < N; ++i)
        t.dad[i] = kNil;
}

// Adds ring position r to the tree of its first byte and leaves the longest match met along the
// way in FMatchPosition and FMatchLength. Keys are compared from index 1, because index 0 is the
// tree's byte. The walk goes right on greater or equal and left on less.
void TLzh::InsertNode(int r)
{
    TTree& t = *FTree;
    const std::uint8_t* key = &t.text[r];
    // cmp starts at 1 so that the first step takes the head's right link, where the root hangs.
    int cmp = 1;
    int p = N + 1 + key[0];
    int walked = 0;
    t.rson[r] = t.lson[r] = kNil;
    FMatchLength = 0;
    for (;;) {
        int& next = cmp >= 0 ? t.rson[p] : t.lson[p];
        if (next == kNil) {
            next = r;
            t.dad[r] = p;
            break;
        }
        p = next;
        ++walked;
        int i = 1;
        for (; i < F; ++i)
            if ((cmp = key[i] - t.text[p + i]) != 0)
                break;
        // Only a strictly longer match replaces the one already found, so among equal lengths the
        // first position on the path is kept.
        if (i > FMatchLength) {
            FMatchPosition = p;
            FMatchLength = i;
            if (FMatchLength >= F) {
                // The same 18 bytes again: the new position takes the old node's place.
                t.dad[r] = t.dad[p];
                t.lson[r] = t.lson[p];
                t.rson[r] = t.rson[p];
                t.dad[t.lson[p]] = r;
                t.dad[t.rson[p]] = r;
                if (t.rson[t.dad[p]] == p)
                    t.rson[t.dad[p]] = r;
                else
                    t.lson[t.dad[p]] = r;
                // The old position leaves the tree, so DeleteNode does nothing when the ring later
                // overwrites it.
                t.dad[p] = kNil;
                break;
            }
        }
    }
    // A walk of 30 or more steps splays r to the root of its tree. FSplays counts these splays for
    // Splays().
    if (walked >= kSplayDepth) {
        Splay(r);
        ++FSplays;
    }
}

// Removes ring position p from its tree, or does nothing when p is in none. If one child is
// missing, the other child takes p's place. If both exist, q becomes the rightmost node of the
// left subtree; q is unhooked and then takes over both of p's subtrees.
void TLzh::DeleteNode(int p)
{
    TTree& t = *FTree;
    if (t.dad[p] == kNil)
        return;
    int q;
    if (t.rson[p] == kNil) {
        q = t.lson[p];
    } else if (t.lson[p] == kNil) {
        q = t.rson[p];
    } else {
        q = t.lson[p];
        if (t.rson[q] != kNil) {
            do
                q = t.rson[q];
            while (t.rson[q] != kNil);
            // q has no right child, so its left subtree takes q's place under q's parent.
            t.rson[t.dad[q]] = t.lson[q];
            t.dad[t.lson[q]] = t.dad[q];
            t.lson[q] = t.lson[p];
            t.dad[t.lson[p]] = q;
        }
        t.rson[q] = t.rson[p];
        t.dad[t.rson[p]] = q;
    }
    t.dad[q] = t.dad[p];
    if (t.rson[t.dad[p]] == p)
        t.rson[t.dad[p]] = q;
    else
        t.lson[t.dad[p]] = q;
    t.dad[p] = kNil;
}

// Lifts x over its parent, keeping the tree's order.
void TLzh::Rotate(int x)
{
    TTree& t = *FTree;
    const int p = t.dad[x];
    const int g = t.dad[p];
    // A left child x gives its right subtree to p and takes p as its right child. The else branch
    // is the mirror image.
    if (t.lson[p] == x) {
        t.lson[p] = t.rson[x];
        if (t.rson[x] != kNil)
            t.dad[t.rson[x]] = p;
        t.rson[x] = p;
    } else {
        t.rson[p] = t.lson[x];
        if (t.lson[x] != kNil)
            t.dad[t.lson[x]] = p;
        t.lson[x] = p;
    }
    t.dad[p] = x;
    t.dad[x] = g;
    if (t.rson[g] == p) // a tree's head holds its root as its right link
        t.rson[g] = x;
    else
        t.lson[g] = x;
}

// Splay steps until x is the root of its tree.
void TLzh::Splay(int x)
{
    TTree& t = *FTree;
    while (!IsHead(t.dad[x])) {
        const int p = t.dad[x];
        const int g = t.dad[p];
        // A head as grandparent means p is the root, so one rotation finishes.
        if (IsHead(g)) {
            Rotate(x);
        } else if ((t.lson[g] == p) == (t.lson[p] == x)) {
            Rotate(p);
            Rotate(x);
        } else {
            // x is a left child and p a right child, or the reverse, so x rotates twice: over p,
            // then over g.
            Rotate(x);
            Rotate(x);
        }
    }
}

// Fills the window from r = N - F, then also inserts the F zero positions before r, so early
// matches may refer to them. Each pass emits a literal or a match for the bytes at r. It then
// slides s, the oldest position, and r forward by the bytes that item covered, deleting s before
// its byte is overwritten and inserting the new r.
void TLzh::LZHEncode(const TLzhReader& reader, const TLzhWriter& writer)
{
    Begin(reader, writer);
    TTree& t = *FTree;
    InitTree();
    FSplays = 0;
    // A flag byte plus at most eight items of up to two bytes each gives 17 bytes.
    std::uint8_t group[17];
    group[0] = 0;
    int groupSize = 1;
    std::uint8_t mask = 1;
    int s = 0;
    int r = N - F;
    int len = 0;
    for (int c; len < F && (c = ReadByte()) >= 0; ++len)
        t.text[r + len] = static_cast<std::uint8_t>(c);
    // Empty input writes nothing at all, not even a flag byte.
    if (len == 0) {
        Flush();
        return;
    }
    for (int i = 1; i <= F; ++i)
        InsertNode(r - i);
    InsertNode(r);
    do {
        // Near the end the look-ahead holds only len bytes, so a match may not run past them.
        if (FMatchLength > len)
            FMatchLength = len;
        // A match of 1 or 2 bytes would cost more than literals, so it becomes one literal with
        // its flag bit set.
        if (FMatchLength <= kThreshold) {
            FMatchLength = 1;
            group[0] |= mask;
            group[groupSize++] = t.text[r];
        } else {
            // Example: position 0x123 with length 5 gives 0x23, then 0x10 (position bits 8..11 in
            // the upper nibble) | (5 - 3) = 0x12.
            group[groupSize++] = static_cast<std::uint8_t>(FMatchPosition);
            group[groupSize++] =
                static_cast<std::uint8_t>(((FMatchPosition >> 4) & 0xF0) | (FMatchLength - (kThreshold + 1)));
        }
        mask = static_cast<std::uint8_t>(mask << 1);
        // After the eighth item the mask shifts out to 0, and the full group is written.
        if (mask == 0) {
            for (int i = 0; i < groupSize; ++i)
                WriteByte(group[i]);
            group[0] = 0;
            groupSize = 1;
            mask = 1;
        }
        const int lastMatchLength = FMatchLength;
        int i = 0;
        for (int c; i < lastMatchLength && (c = ReadByte()) >= 0; ++i) {
            DeleteNode(s);
            t.text[s] = static_cast<std::uint8_t>(c);
            // The first F - 1 positions are mirrored past N, so a key near the ring's end reads
            // straight on.
            if (s < F - 1)
                t.text[s + N] = static_cast<std::uint8_t>(c);
            // N is a power of two, so the AND wraps indices around the ring.
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            InsertNode(r);
        }
        // After the input ends, the window still slides and len drops by one per step. Nothing is
        // inserted once len reaches 0.
        while (i++ < lastMatchLength) {
            DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len)
                InsertNode(r);
        }
    } while (len > 0);
    // The pending group goes out even with no item: a lone flag byte.
    for (int i = 0; i < groupSize; ++i)
        WriteByte(group[i]);
    Flush();
}

// Every output byte is also written into the ring at r, so later matches copy from the same window
// the encoder saw. Running out of input anywhere ends decoding quietly, so a cut-off stream yields
// only its complete items.
void TLzh::LZHDecode(const TLzhReader& reader, const TLzhWriter& writer)
{
    Begin(reader, writer);
    TTree& t = *FTree;
    int r = N - F;
    unsigned flags = 0;
    for (;;) {
        // flags holds the flag byte with 0xFF00 above it. Bit 8 stays set through the seven shifts
        // that reach bits 1..7 and clears on the eighth shift, which calls for a new flag byte.
        if (((flags >>= 1) & 256) == 0) {
            const int c = ReadByte();
            if (c < 0)
                break;
            flags = static_cast<unsigned>(c) | 0xFF00;
        }
        if (flags & 1) {
            const int c = ReadByte();
            if (c < 0)
                break;
            WriteByte(static_cast<std::uint8_t>(c));
            t.text[r] = static_cast<std::uint8_t>(c);
            r = (r + 1) & (N - 1);
        } else {
            const int low = ReadByte();
            if (low < 0)
                break;
            const int high = ReadByte();
            if (high < 0)
                break;
            // Example: the bytes 0x23 and 0x12 give position 0x123 and length 2 + 3 = 5.
            const int position = low | ((high & 0xF0) << 4);
            const int length = (high & 0x0F) + kThreshold + 1;
            for (int k = 0; k < length; ++k) {
                // Copying byte by byte lets a match overlap the bytes it is writing, and the mask
                // wraps the source around the ring.
                const std::uint8_t c = t.text[(position + k) & (N - 1)];
                WriteByte(c);
                t.text[r] = c;
                r = (r + 1) & (N - 1);
            }
        }
    }
    Flush();
}

} // namespace rudivi::registration
