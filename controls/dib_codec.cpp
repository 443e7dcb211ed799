/*
 * Compresses and decompresses bytes with an LZ scheme over a ring of N bytes. A binary tree over
 * the ring finds the longest earlier match; literals and match lengths are sent in an adaptive
 * Huffman code, and match positions in a fixed prefix code plus six plain bits. Compress writes
 * the input size as four bytes, least significant first, and then the bit stream; Decompress reads
 * that count and rebuilds exactly that many bytes. Each run begins with StartRun, which resets the
 * buffers, the ring and the Huffman tree, so one TLZH can serve several runs. Bytes move through
 * FReadProc and FWriteProc over the streams set beforehand, in blocks of BufferSize.
 */
#include "controls/dib_codec.h"

#include <QBuffer>

#include <algorithm>
#include <cstring>
#include <new>

namespace rudivi::controls {

namespace {

// How many position codes each length has, from 3 to 8 bits; nearer
// positions (smaller upper bits) get the shorter codes.
constexpr std::array<int, 6> kCodesPerLength{1, 3, 8, 12, 24, 16};
constexpr int kShortestCode = 3;

// Hands out codes in order of length. A code of length L covers 2^(8-L) consecutive leading bytes,
// so decode and decodeLength can be looked up from any byte. The single 3-bit code is 0 and covers
// bytes 0..31 for upper 0. The three 4-bit codes are 32, 48 and 64, each covering 16 bytes, for
// uppers 1..3. The spans add up to 32+48+64+48+48+16 = 256.
constexpr TPositionCode MakePositionCode()
{
    TPositionCode table{};
    int next = 0;   // the next code, left-aligned in 8 bits
    int upper = 0;  // the upper 6 bits it stands for
    for (int l = 0; l < static_cast<int>(kCodesPerLength.size()); ++l) {
        const int length = kShortestCode + l;
        const int span = 1 << (8 - length); // leading bytes that start with this code
        for (int i = 0; i < kCodesPerLength[static_cast<std::size_t>(l)]; ++i) {
            table.code[static_cast<std::size_t>(upper)] = static_cast<std::uint8_t>(next);
            table.length[static_cast<std::size_t>(upper)] = static_cast<std::uint8_t>(length);
            for (int b = next; b < next + span; ++b) {
                table.decode[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(upper);
                table.decodeLength[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(length);
            }
            next += span;
            ++upper;
        }
    }
    return table;
}

constexpr TPositionCode kPositionCode = MakePositionCode();

constexpr int CodeCount()
{
    int n = 0;
    for (int c : kCodesPerLength)
        n += c;
    return n;
}
static_assert(CodeCount() == 64, "the position code covers the 64 upper values");
static_assert(kPositionCode.code[63] == 0xFF && kPositionCode.length[63] == 8,
              "the position codes fill the 8-bit space exactly");

// N is one past the last ring position, so it can mark "no child" and "not in the tree". FRson
// entries N+1..N+256 are the tree roots, one for each first byte of a string.
constexpr int kNil = TLZH::N; // a leaf of the match tree

} // namespace

const TPositionCode& PositionCode()
{
    return kPositionCode;
}

// The two allocation failures raise different exception types: one for the I/O buffers and one for
// the dictionary and Huffman tables. FText holds N+F-1 bytes so that comparisons at p+i, for i
// below F, read the copy kept behind the ring instead of wrapping.
TLZH::TLZH()
{
    try {
        FInBuffer.resize(BufferSize);
        FOutBuffer.resize(BufferSize);
    } catch (const std::bad_alloc&) {
        throw ELzrw1Exception(QString::fromLatin1(lzh_text::kNoBuffers));
    }
    try {
        FText.resize(N + F - 1);
        FLson.resize(N + 1);
        FRson.resize(N + 257);
        FDad.resize(N + 1);
        FFreq.resize(T + 1);
        FPrnt.resize(T + NChar);
        FSon.resize(T);
    } catch (const std::bad_alloc&) {
        throw ElzhException(QString::fromLatin1(lzh_text::kNoDictionary));
    }
    // A negative read count throws. A count of zero is how NextByte learns that the input has
    // ended.
    FReadProc = [this](char* buffer, int count, int& done) {
        const qint64 got = FInputStream->read(buffer, count);
        if (got < 0)
            throw ELzrw1Exception(QString::fromLatin1(lzh_text::kReadError));
        done = static_cast<int>(got);
    };
    // A negative write is reported as zero bytes done; FlushOutput turns any short count into an
    // exception.
    FWriteProc = [this](const char* buffer, int count, int& done) {
        const qint64 put = FOutputStream->write(buffer, count);
        done = static_cast<int>(std::max<qint64>(put, 0));
    };
}

void TLZH::CheckStreams() const
{
    // The codec works from the streams' positions, so both must be open and
    // the input must be able to say where it is.
    if (!FInputStream || !FInputStream->isOpen() || !FInputStream->isReadable()
        || FInputStream->isSequential())
        throw ELzrw1Exception(QString::fromLatin1(lzh_text::kBadInput));
    if (!FOutputStream || !FOutputStream->isOpen() || !FOutputStream->isWritable())
        throw ELzrw1Exception(QString::fromLatin1(lzh_text::kBadOutput));
}

// Resets every counter and bit buffer, so a second Compress or Decompress on the same object
// starts from the same state as the first.
void TLZH::StartRun()
{
    FInSize = FOutSize = 0;
    FInFill = FInPos = FOutPos = 0;
    FInEnded = false;
    FPutBuf = 0;
    FPutLen = 0;
    FGetBuf = 0;
    FGetLen = 0;
    FMatchPosition = FMatchLength = 0;
    // The ring starts as spaces up to the writing position; the look-ahead
    // part (and its copy behind the ring) starts as zero bytes.
    std::fill(FText.begin(), FText.end(), std::uint8_t{0});
    std::fill(FText.begin(), FText.begin() + (N - F), std::uint8_t{0x20});
    StartHuff();
}

// ---- input and output -----------------------------------------------------

int TLZH::NextByte()
{
    // Refills the buffer when it is used up. Once a read returns nothing, FInEnded makes every
    // later call return -1 without reading again. FInSize counts only the bytes actually handed
    // out.
    if (FInPos == FInFill) {
        if (FInEnded)
            return -1;
        int done = 0;
        FReadProc(FInBuffer.data(), BufferSize, done);
        FInPos = 0;
        FInFill = std::clamp(done, 0, BufferSize);
        if (FInFill == 0) {
            FInEnded = true;
            return -1;
        }
    }
    ++FInSize;
    return static_cast<std::uint8_t>(FInBuffer[static_cast<std::size_t>(FInPos++)]);
}

// FOutSize counts every byte, the four size bytes included; the buffer is written out as soon as
// it is full.
void TLZH::PutByte(std::uint8_t b)
{
    FOutBuffer[static_cast<std::size_t>(FOutPos++)] = static_cast<char>(b);
    ++FOutSize;
    if (FOutPos == BufferSize)
        FlushOutput();
}

void TLZH::FlushOutput()
{
    if (FOutPos == 0)
        return;
    int done = 0;
    FWriteProc(FOutBuffer.data(), FOutPos, done);
    if (done != FOutPos)
        throw ELzrw1Exception(QString::fromLatin1(lzh_text::kWriteError));
    FOutPos = 0;
}

// Sends the low `count` bits of `bits`, most significant first, packing them into bytes from the
// top bit down.
void TLZH::PutBits(int count, std::uint32_t bits)
{
    for (int i = count - 1; i >= 0; --i) {
        FPutBuf = (FPutBuf << 1) | ((bits >> i) & 1u);
        if (++FPutLen == 8) {
            PutByte(static_cast<std::uint8_t>(FPutBuf));
            FPutBuf = 0;
            FPutLen = 0;
        }
    }
}

void TLZH::FlushBits()
{
    if (FPutLen > 0) // the last byte is padded with zero bits
        PutBits(8 - FPutLen, 0);
}

// Reads bits most significant first; past the end of input it keeps returning zeros.
int TLZH::GetBit()
{
    if (FGetLen == 0) {
        const int b = NextByte();
        FGetBuf = b < 0 ? 0u : static_cast<std::uint32_t>(b); // zero bits past the end
        FGetLen = 8;
    }
    --FGetLen;
    return static_cast<int>((FGetBuf >> FGetLen) & 1u);
}

int TLZH::GetByte()
{
    int v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 1) | GetBit();
    return v;
}

// ---- match finder -----------------------------------------------------------

void TLZH::InitTree()
{
    for (int i = N + 1; i <= N + 256; ++i)
        FRson[static_cast<std::size_t>(i)] = kNil;
    for (int i = 0; i < N; ++i)
        FDad[static_cast<std::size_t>(i)] = kNil;
}

// Walks down from the root for the string's first byte, comparing up to F bytes at each node, and
// records the longest match. The stored distance is one less than the gap: r=100 and p=90 give 9,
// and Decompress adds the one back. Between equal lengths, the nearer match wins.
void TLZH::InsertNode(int r)
{
    int cmp = 1;
    const std::uint8_t* key = &FText[static_cast<std::size_t>(r)];
    int p = N + 1 + key[0];
    FRson[r] = FLson[r] = kNil;
    FMatchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (FRson[p] != kNil) {
                p = FRson[p];
            } else {
                FRson[p] = r;
                FDad[r] = p;
                return;
            }
        } else {
            if (FLson[p] != kNil) {
                p = FLson[p];
            } else {
                FLson[p] = r;
                FDad[r] = p;
                return;
            }
        }
        int i = 1;
        for (; i < F; ++i)
            if ((cmp = key[i] - FText[static_cast<std::size_t>(p + i)]) != 0)
                break;
        // Matches of Threshold bytes or fewer are never recorded, so FMatchLength stays 0 and the
        // caller sends a literal.
        if (i > Threshold) {
            const int distance = ((r - p) & (N - 1)) - 1;
            if (i > FMatchLength) {
                FMatchPosition = distance;
                if ((FMatchLength = i) >= F)
                    break;
            }
            if (i == FMatchLength && distance < FMatchPosition)
                FMatchPosition = distance;
        }
    }
    // A full-length match: r takes p's place in the tree.
    FDad[r] = FDad[p];
    FLson[r] = FLson[p];
    FRson[r] = FRson[p];
    FDad[FLson[p]] = r;
    FDad[FRson[p]] = r;
    if (FRson[FDad[p]] == p)
        FRson[FDad[p]] = r;
    else
        FLson[FDad[p]] = r;
    FDad[p] = kNil;
}

// A node with two children is replaced by the rightmost node of its left subtree, which keeps the
// tree's order.
void TLZH::DeleteNode(int p)
{
    if (FDad[p] == kNil)
        return; // not in the tree
    int q;
    if (FRson[p] == kNil) {
        q = FLson[p];
    } else if (FLson[p] == kNil) {
        q = FRson[p];
    } else {
        q = FLson[p];
        if (FRson[q] != kNil) {
            do {
                q = FRson[q];
            } while (FRson[q] != kNil);
            FRson[FDad[q]] = FLson[q];
            FDad[FLson[q]] = FDad[q];
            FLson[q] = FLson[p];
            FDad[FLson[p]] = q;
        }
        FRson[q] = FRson[p];
        FDad[FRson[p]] = q;
    }
    FDad[q] = FDad[p];
    if (FRson[FDad[p]] == p)
        FRson[FDad[p]] = q;
    else
        FLson[FDad[p]] = q;
    FDad[p] = kNil;
}

// ---- adaptive Huffman code --------------------------------------------------

void TLZH::StartHuff()
{
    // Leaves are stored in FSon as their symbol plus T, each starting with frequency 1. Internal
    // nodes NChar..R pair consecutive entries. FSon holds the first child, the second is the next
    // index, and R ends up as the root.
    for (int i = 0; i < NChar; ++i) {
        FFreq[i] = 1;
        FSon[i] = i + T;
        FPrnt[i + T] = i;
    }
    int i = 0;
    for (int j = NChar; j <= R; ++j, i += 2) {
        FFreq[j] = FFreq[i] + FFreq[i + 1];
        FSon[j] = i;
        FPrnt[i] = FPrnt[i + 1] = j;
    }
    FFreq[T] = 0xFFFF; // stops the search for a place in Update
    FPrnt[R] = 0;
}

// Rebuilds the tree with halved frequencies once the root reaches MaxFreq.
void TLZH::Reconst()
{
    // Gather the leaves in the first half of the table.
    int j = 0;
    // Halving rounds up (5 becomes 3, 1 stays 1), so no leaf's frequency drops to zero.
    for (int i = 0; i < T; ++i) {
        if (FSon[i] >= T) {
            FFreq[j] = (FFreq[i] + 1) / 2;
            FSon[j] = FSon[i];
            ++j;
        }
    }
    // Join pairs of nodes, keeping the frequencies sorted.
    for (int i = 0; j < T; i += 2, ++j) {
        const unsigned f = FFreq[j] = FFreq[i] + FFreq[i + 1];
        int k = j - 1;
        while (f < FFreq[k])
            --k;
        ++k;
        const int moved = j - k; // entries, not bytes
        std::memmove(&FFreq[k + 1], &FFreq[k], static_cast<std::size_t>(moved) * sizeof(FFreq[0]));
        FFreq[k] = f;
        std::memmove(&FSon[k + 1], &FSon[k], static_cast<std::size_t>(moved) * sizeof(FSon[0]));
        FSon[k] = i;
    }
    // Connect the parents.
    for (int i = 0; i < T; ++i) {
        const int k = FSon[i];
        if (k >= T)
            FPrnt[k] = i;
        else
            FPrnt[k] = FPrnt[k + 1] = i;
    }
}

// Adds one to the leaf and to each ancestor up to the root. FPrnt[R] is 0, which ends the loop.
// Each step keeps the frequency array ascending, so that consecutive entries can still be
// siblings.
void TLZH::Update(int c)
{
    if (FFreq[R] == MaxFreq)
        Reconst();
    c = FPrnt[c + T];
    do {
        const unsigned k = ++FFreq[c];
        // Keep the frequencies in order: swap c with the last node below k.
        int l = c + 1;
        // If the new count passes the next entry, node c and its subtree swap places with the last
        // entry that has a smaller count. Parent links are fixed for both children of each moved
        // node.
        if (k > FFreq[l]) {
            while (k > FFreq[++l]) {
            }
            --l;
            FFreq[c] = FFreq[l];
            FFreq[l] = k;

            const int i = FSon[c];
            FPrnt[i] = l;
            if (i < T)
                FPrnt[i + 1] = l;

            const int j2 = FSon[l];
            FSon[l] = i;

            FPrnt[j2] = c;
            if (j2 < T)
                FPrnt[j2 + 1] = c;
            FSon[c] = j2;

            c = l;
        }
    } while ((c = FPrnt[c]) != 0);
}

// Update runs only after the bits are sent, matching DecodeChar, which updates after reading;
// otherwise the two trees would drift apart.
void TLZH::EncodeChar(int c)
{
    // Walk from the leaf up to the root; an odd node is the second child (bit 1).
    std::array<std::uint8_t, T> path{};
    int depth = 0;
    int k = FPrnt[c + T];
    do {
        path[static_cast<std::size_t>(depth++)] = static_cast<std::uint8_t>(k & 1);
        k = FPrnt[k];
    } while (k != R);
    // Sent from the root down; codes longer than 16 bits are sent whole.
    for (int i = depth - 1; i >= 0; --i)
        PutBits(1, path[static_cast<std::size_t>(i)]);
    Update(c);
}

// The upper six bits go through the prefix code and the lower six go plain. For c=100: upper is 1,
// its 4-bit code 32 is sent as 32>>4 = 2 (0010), then 100&63 = 36 in six bits.
void TLZH::EncodePosition(unsigned c)
{
    const unsigned upper = c >> 6;
    PutBits(kPositionCode.length[upper], kPositionCode.code[upper] >> (8 - kPositionCode.length[upper]));
    PutBits(6, c & 0x3F);
}

int TLZH::DecodeChar()
{
    int c = FSon[R];
    while (c < T) {
        c += GetBit();
        c = FSon[c];
    }
    c -= T;
    Update(c);
    return c;
}

// A byte holds the L code bits and the first 8-L plain bits, so L-2 more bits complete the six. A
// 3-bit code therefore needs one more bit.
int TLZH::DecodePosition()
{
    int i = GetByte();
    const int upper = kPositionCode.decode[static_cast<std::size_t>(i)];
    // The byte held the code and the first 8 - length plain bits; read the rest.
    for (int j = kPositionCode.decodeLength[static_cast<std::size_t>(i)] - 2; j > 0; --j)
        i = (i << 1) + GetBit();
    return (upper << 6) | (i & 0x3F);
}

// ---- the two runs -----------------------------------------------------------

int TLZH::Compress(int Size)
{
    // With zero bytes, nothing is checked or written, not even the size header.
    if (Size == 0)
        return 0;
    CheckStreams();
    // Size must equal exactly what remains of the input from its current position.
    if (Size < 0 || Size != FInputStream->size() - FInputStream->pos())
        throw ELzrw1Exception(QString::fromLatin1(lzh_text::kSizeMismatch));
    StartRun();
    for (int i = 0; i < 4; ++i)
        PutByte(static_cast<std::uint8_t>(static_cast<std::uint32_t>(Size) >> (8 * i)));

    InitTree();
    int s = 0;
    // The F positions before r start as spaces and are inserted into the tree, so the first bytes
    // can already match against them.
    int r = N - F;
    int len = 0;
    for (int c; len < F && (c = NextByte()) >= 0; ++len)
        FText[static_cast<std::size_t>(r + len)] = static_cast<std::uint8_t>(c);
    for (int i = 1; i <= F; ++i)
        InsertNode(r - i);
    InsertNode(r);
    while (len > 0) {
        // Near the end of the input, a match is cut to the bytes still in the look-ahead.
        if (FMatchLength > len)
            FMatchLength = len;
        if (FMatchLength <= Threshold) {
            FMatchLength = 1;
            EncodeChar(FText[static_cast<std::size_t>(r)]);
        } else {
            // Match lengths share the literal alphabet above 255. A length of Threshold+1 becomes
            // 256, and Decompress reverses this with c - 255 + Threshold.
            EncodeChar(255 - Threshold + FMatchLength);
            EncodePosition(static_cast<unsigned>(FMatchPosition));
        }
        const int lastMatchLength = FMatchLength;
        int i = 0;
        for (int c; i < lastMatchLength && (c = NextByte()) >= 0; ++i) {
            DeleteNode(s);
            FText[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(c);
            // The first F-1 bytes are mirrored after the ring so that InsertNode can compare past
            // its end.
            if (s < F - 1)
                FText[static_cast<std::size_t>(s + N)] = static_cast<std::uint8_t>(c);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            InsertNode(r);
        }
        // Once the input is exhausted, the window slides with no new bytes and len shrinks. Nodes
        // are inserted only while look-ahead is left.
        while (i++ < lastMatchLength) {
            DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len)
                InsertNode(r);
        }
    }
    FlushBits();
    FlushOutput();
    // The result counts the output bytes, the four header bytes included.
    return static_cast<int>(FOutSize);
}

int TLZH::Decompress()
{
    CheckStreams();
    StartRun();
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = NextByte();
        // Missing header bytes count as zero. A count that does not fit a signed 32-bit value
        // becomes negative, and no bytes are decoded.
        n |= static_cast<std::uint32_t>(b < 0 ? 0 : b) << (8 * i);
    }
    const auto total = static_cast<std::int32_t>(n);
    int count = 0;
    int r = N - F;
    while (count < total) {
        const int c = DecodeChar();
        if (c < 256) {
            PutByte(static_cast<std::uint8_t>(c));
            FText[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(c);
            r = (r + 1) & (N - 1);
            ++count;
        } else {
            // Inverts the encoder's distance: the match starts pos+1 bytes behind r, counted
            // around the ring.
            const int from = (r - DecodePosition() - 1) & (N - 1);
            const int length = c - 255 + Threshold;
            // A match may reach past n; only n bytes are written.
            for (int k = 0; k < length && count < total; ++k) {
                const std::uint8_t b = FText[static_cast<std::size_t>((from + k) & (N - 1))];
                PutByte(b);
                FText[static_cast<std::size_t>(r)] = b;
                r = (r + 1) & (N - 1);
                ++count;
            }
        }
    }
    FlushOutput();
    return count;
}

// raw is taken by value so the QBuffer can read its own copy. When a codec is passed in, its
// streams are replaced by these local buffers.
QByteArray LzhCompressBytes(QByteArray raw, TLZH* codec, int* written)
{
    QByteArray stream;
    QBuffer in(&raw);
    QBuffer out(&stream);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    TLZH own;
    TLZH& lzh = codec ? *codec : own;
    lzh.SetInputStream(&in);
    lzh.SetOutputStream(&out);
    const int n = lzh.Compress(static_cast<int>(raw.size()));
    if (written)
        *written = n;
    return stream;
}

// Always uses a fresh codec, so the result never depends on an earlier run.
QByteArray LzhDecompressBytes(QByteArray stream, int* written)
{
    QByteArray decoded;
    QBuffer in(&stream);
    QBuffer out(&decoded);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    TLZH lzh;
    lzh.SetInputStream(&in);
    lzh.SetOutputStream(&out);
    const int n = lzh.Decompress();
    if (written)
        *written = n;
    return decoded;
}

} // namespace rudivi::controls
