#pragma once
// TLZH: the compressor of the image sets' frames. A stream is an int32 length
// (little-endian) followed by the LZHUF code of that many bytes: LZSS over a
// 4096-byte ring with a binary-tree match finder, and an adaptive Huffman code
// for literals and match lengths, the upper bits of match positions by a fixed
// code. Every run starts from the same initial state, so one object can be
// used again and again; objects do not share state.
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace rudivi::controls {

// The dictionary tables could not be had.
class ElzhException : public std::runtime_error {
public:
    explicit ElzhException(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A fault of the streams or their buffers.
class ELzrw1Exception : public std::runtime_error {
public:
    explicit ELzrw1Exception(const QString& text) : std::runtime_error(text.toStdString()) {}
};

namespace lzh_text {
inline constexpr char kNoDictionary[] = "LZH : Cannot get memory for dictionary tables";
inline constexpr char kFreeDictionary[] = "LZH : Error freeing memory for dictionary tables";
inline constexpr char kNoBuffers[] = "LZH (de)compression : Failed to get memory for I/O buffers !";
inline constexpr char kBadInput[] = "LZH (de)compression : Failed to initialize input stream !";
inline constexpr char kBadOutput[] = "LZH (de)compression : Failed to initialize output stream !";
inline constexpr char kReadError[] = "LZH : Error reading from input stream ! (LZH)";
inline constexpr char kWriteError[] = "LZH : Error writing to output stream ! (LZH)";
inline constexpr char kSizeMismatch[] = "LZH : Size differs from the bytes left in the input stream ! (LZH)";
} // namespace lzh_text

// The fixed code of a match position's upper 6 bits: codes of 3 to 8 bits,
// shorter for nearer positions, built from how many codes each length has.
struct TPositionCode {
    std::array<std::uint8_t, 64> code{};     // left-aligned in 8 bits
    std::array<std::uint8_t, 64> length{};   // bits
    std::array<std::uint8_t, 256> decode{};  // upper 6 bits for a leading byte
    std::array<std::uint8_t, 256> decodeLength{};
};
const TPositionCode& PositionCode();

class TLZH {
public:
    static constexpr int N = 4096;        // ring buffer
    static constexpr int F = 60;          // look-ahead
    static constexpr int Threshold = 2;   // longest run sent as literals
    static constexpr int NChar = 256 - Threshold + F; // 314 symbols
    static constexpr int T = NChar * 2 - 1;            // 627 nodes
    static constexpr int R = T - 1;                    // the root
    static constexpr unsigned MaxFreq = 0x8000;
    static constexpr int BufferSize = 32768;

    // buffer, count asked, count done
    using TReadProc = std::function<void(char*, int, int&)>;
    using TWriteProc = std::function<void(const char*, int, int&)>;

    TLZH();

    QIODevice* InputStream() const { return FInputStream; }
    void SetInputStream(QIODevice* stream) { FInputStream = stream; }
    QIODevice* OutputStream() const { return FOutputStream; }
    void SetOutputStream(QIODevice* stream) { FOutputStream = stream; }

    // Reads the length word n, then decodes until n bytes are written; the
    // input past its end reads as zero bits. Returns the bytes written.
    int Decompress();
    // Writes Size and the code of every byte from the input's position to
    // its end; returns the bytes written, length word included. Size 0 writes
    // nothing and returns 0; any other Size must be the bytes left.
    int Compress(int Size);

    std::int64_t InSize() const { return FInSize; }
    std::int64_t OutSize() const { return FOutSize; }

private:
    void CheckStreams() const;
    void StartRun();
    // LZSS match finder
    void InitTree();
    void InsertNode(int r);
    void DeleteNode(int p);
    // adaptive Huffman code
    void StartHuff();
    void Reconst();
    void Update(int c);
    void EncodeChar(int c);
    void EncodePosition(unsigned c);
    int DecodeChar();
    int DecodePosition();
    // bits and bytes
    int NextByte();   // -1 at the end of the input
    void PutBits(int count, std::uint32_t bits); // the low `count` bits, most significant first
    void PutByte(std::uint8_t b);
    void FlushBits();
    void FlushOutput();
    int GetBit();
    int GetByte();

    // I/O buffers
    std::vector<char> FInBuffer;
    std::vector<char> FOutBuffer;
    std::int64_t FInSize = 0;
    std::int64_t FOutSize = 0;
    int FInFill = 0;
    int FInPos = 0;
    int FOutPos = 0;
    bool FInEnded = false;
    TReadProc FReadProc;
    TWriteProc FWriteProc;
    QIODevice* FInputStream = nullptr;
    QIODevice* FOutputStream = nullptr;

    // dictionary tables
    std::vector<std::uint8_t> FText; // N + F - 1: the ring and a copy of its start
    std::vector<int> FLson, FRson, FDad;
    int FMatchPosition = 0;
    int FMatchLength = 0;
    std::vector<unsigned> FFreq; // T + 1
    std::vector<int> FPrnt;      // T + NChar
    std::vector<int> FSon;       // T

    // bit buffers
    std::uint32_t FPutBuf = 0;
    int FPutLen = 0;
    std::uint32_t FGetBuf = 0;
    int FGetLen = 0;
};

// A whole byte array through the codec (codec: a fresh one when none is
// given, so that a test can reuse one). written gets what the codec returned.
QByteArray LzhCompressBytes(QByteArray raw, TLZH* codec = nullptr, int* written = nullptr);
QByteArray LzhDecompressBytes(QByteArray stream, int* written = nullptr);

} // namespace rudivi::controls
