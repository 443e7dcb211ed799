#pragma once
// Reading RIFF/WAVE files: our own chunk walker over a file. Every size read
// from the file is checked against the chunk that holds it and against the
// file itself, so no file makes us read or allocate past its end.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>

namespace rudivi::controls {

constexpr std::uint32_t FourCC(const char (&code)[5])
{
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
           std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatFloat = 3;

// The wave format record: the 16 bytes of PCM, then, for any other format
// tag, the extra bytes its count announced.
struct TWaveFormat {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    QByteArray extra;
};

// A chunk: its id, its size as it stands in the file (or, for "data", as
// much of it as the file holds), the form type of a RIFF chunk, the offset
// of its data, and for the data chunk the bytes not read yet.
struct TChunkInfo {
    std::uint32_t ckid = 0;
    std::uint32_t cksize = 0;
    std::uint32_t fccType = 0;
    qint64 dwDataOffset = 0;
    qint64 left = 0;
};

// Opens the file, descends into its RIFF chunk (form type "WAVE", compared
// in upper case) and its "fmt " chunk (at least 16 bytes), and reads the
// format. False, with the file closed, on any failure.
bool WaveOpenFile(const QString& fileName, QFile& file, TWaveFormat& format, TChunkInfo& riff);
// Seeks to the start of the RIFF chunk's sub-chunks and descends into "data".
bool WaveStartDataRead(QFile& file, const TChunkInfo& riff, TChunkInfo& data);
// Reads up to size bytes, never more than the data chunk has left.
qint64 WaveReadFile(QFile& file, char* dest, qint64 size, TChunkInfo& data);

// One wave file being read.
class TWaveSoundRead {
public:
    // Drops an older format, opens the file and positions at its data.
    bool Open(const QString& strFileName);
    // Back to the start of the data.
    bool Reset();
    // Up to nSizeToRead bytes into pbData; pnSizeRead: how many came.
    bool Read(qint64 nSizeToRead, char* pbData, qint64& pnSizeRead);
    void Close();

    const std::optional<TWaveFormat>& Format() const { return m_pwfx; }
    // The data chunk's size (what the file holds of it).
    qint64 DataSize() const { return m_ckIn.cksize; }

private:
    std::optional<TWaveFormat> m_pwfx;
    QFile m_hmmioIn;
    TChunkInfo m_ckIn;
    TChunkInfo m_ckInRIFF;
};

} // namespace rudivi::controls
