/*
 * Reads RIFF/WAVE files through a QFile with a chunk walker of its own. WaveOpenFile checks the
 * 12-byte RIFF header, walks to "fmt " and reads the format record. WaveStartDataRead then seeks
 * back to the first sub-chunk, walks to "data" and trims its size to what the file holds.
 * WaveReadFile draws from that chunk, counting down its bytes left. TWaveSoundRead keeps the file,
 * the RIFF chunk and the data chunk across these calls, so Open must succeed before Reset or Read
 * mean anything.
 */
#include "controls/lowfunc.h"

#include <QtEndian>

#include <algorithm>

namespace rudivi::controls {

namespace {

bool ReadExact(QFile& file, char* dest, qint64 size)
{
    return file.read(dest, size) == size;
}

// Upper-cases only the ASCII letters among the four bytes of a code, so a form type stored as
// "wave" compares equal to FourCC("WAVE").
std::uint32_t Upper(std::uint32_t code)
{
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t c = std::uint8_t(code >> (8 * i));
        if (c >= 'a' && c <= 'z')
            c = std::uint8_t(c - 'a' + 'A');
        out |= std::uint32_t(c) << (8 * i);
    }
    return out;
}

// Finds the sub-chunk `id` between the file's position and `end`; on return
// the file stands at its data.
bool Descend(QFile& file, std::uint32_t id, qint64 end, TChunkInfo& chunk)
{
    // A whole 8-byte header must fit before end; a header that would cross end is not read and the
    // search fails.
    while (file.pos() + 8 <= end) {
        char head[8];
        if (!ReadExact(file, head, 8))
            return false;
        chunk.ckid = qFromLittleEndian<std::uint32_t>(head);
        chunk.cksize = qFromLittleEndian<std::uint32_t>(head + 4);
        chunk.dwDataOffset = file.pos();
        if (chunk.ckid == id)
            return true;
        // Chunks are padded to an even size.
        const qint64 next = chunk.dwDataOffset + qint64(chunk.cksize) + (chunk.cksize & 1);
        // A chunk running past end, or a failed seek, ends the search; with cksize 3 at data
        // offset 20 the next header is at 24.
        if (next > end || !file.seek(next))
            return false;
    }
    return false;
}

// Closes the file so that every failed open leaves it closed.
bool Fail(QFile& file)
{
    file.close();
    return false;
}

} // namespace

bool WaveOpenFile(const QString& fileName, QFile& file, TWaveFormat& format, TChunkInfo& riff)
{
    file.close();
    file.setFileName(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char head[12];
    if (!ReadExact(file, head, 12) || qFromLittleEndian<std::uint32_t>(head) != FourCC("RIFF"))
        return Fail(file);
    riff.ckid = FourCC("RIFF");
    riff.cksize = qFromLittleEndian<std::uint32_t>(head + 4);
    riff.fccType = qFromLittleEndian<std::uint32_t>(head + 8);
    // The RIFF chunk's data (its form type) starts at 8; its sub-chunks start 4 bytes later, where
    // WaveStartDataRead seeks.
    riff.dwDataOffset = 8;
    if (Upper(riff.fccType) != FourCC("WAVE"))
        return Fail(file);
    // Capped at the file size, so a header claiming more than the file holds cannot lead Descend
    // past the file's end.
    const qint64 riffEnd = std::min<qint64>(riff.dwDataOffset + qint64(riff.cksize), file.size());

    TChunkInfo fmt;
    if (!Descend(file, FourCC("fmt "), riffEnd, fmt) || fmt.cksize < 16)
        return Fail(file);
    const qint64 fmtEnd = std::min<qint64>(fmt.dwDataOffset + qint64(fmt.cksize), riffEnd);
    char pcm[16];
    // Checked again against fmtEnd because riffEnd may cut the "fmt " chunk shorter than its
    // cksize of at least 16.
    if (fmtEnd - fmt.dwDataOffset < 16 || !ReadExact(file, pcm, 16))
        return Fail(file);
    format = {};
    format.wFormatTag = qFromLittleEndian<std::uint16_t>(pcm);
    format.nChannels = qFromLittleEndian<std::uint16_t>(pcm + 2);
    format.nSamplesPerSec = qFromLittleEndian<std::uint32_t>(pcm + 4);
    format.nAvgBytesPerSec = qFromLittleEndian<std::uint32_t>(pcm + 8);
    format.nBlockAlign = qFromLittleEndian<std::uint16_t>(pcm + 12);
    format.wBitsPerSample = qFromLittleEndian<std::uint16_t>(pcm + 14);
    if (format.wFormatTag != kWaveFormatPcm) {
        // The count of extra bytes and the bytes themselves must lie inside
        // the "fmt " chunk.
        char count[2];
        if (fmtEnd - file.pos() < 2 || !ReadExact(file, count, 2))
            return Fail(file);
        const std::uint16_t extra = qFromLittleEndian<std::uint16_t>(count);
        if (fmtEnd - file.pos() < extra)
            return Fail(file);
        // A short read leaves extra smaller than the count and the open fails.
        format.extra = file.read(extra);
        if (format.extra.size() != extra)
            return Fail(file);
    }
    return true;
}

bool WaveStartDataRead(QFile& file, const TChunkInfo& riff, TChunkInfo& data)
{
    // Seeking past the form type restarts the walk at the first sub-chunk on each call, which is
    // how Reset rewinds.
    if (!file.isOpen() || !file.seek(riff.dwDataOffset + 4))
        return false;
    const qint64 riffEnd = std::min<qint64>(riff.dwDataOffset + qint64(riff.cksize), file.size());
    if (!Descend(file, FourCC("data"), riffEnd, data))
        return false;
    // A chunk that claims more than the file holds keeps what the file has.
    const qint64 held = std::clamp<qint64>(file.size() - data.dwDataOffset, 0, qint64(data.cksize));
    data.cksize = std::uint32_t(held);
    data.left = held;
    return true;
}

qint64 WaveReadFile(QFile& file, char* dest, qint64 size, TChunkInfo& data)
{
    // A negative size reads nothing; a size above left is cut to left.
    const qint64 wanted = std::clamp<qint64>(size, 0, data.left);
    const qint64 got = wanted > 0 ? file.read(dest, wanted) : 0;
    // A failed read (-1) or no bytes returns 0 and leaves left unchanged.
    if (got <= 0)
        return 0;
    data.left -= got;
    return got;
}

bool TWaveSoundRead::Open(const QString& strFileName)
{
    // Dropped first so a failed open leaves Format empty.
    m_pwfx.reset();
    TWaveFormat format;
    if (!WaveOpenFile(strFileName, m_hmmioIn, format, m_ckInRIFF))
        return false;
    m_pwfx = std::move(format);
    // A file without a data chunk is closed and the open fails.
    if (!Reset()) {
        Close();
        return false;
    }
    return true;
}

bool TWaveSoundRead::Reset()
{
    return WaveStartDataRead(m_hmmioIn, m_ckInRIFF, m_ckIn);
}

bool TWaveSoundRead::Read(qint64 nSizeToRead, char* pbData, qint64& pnSizeRead)
{
    pnSizeRead = WaveReadFile(m_hmmioIn, pbData, nSizeToRead, m_ckIn);
    // True while the file is open, not when bytes came; a pnSizeRead of 0 marks the end of the
    // data or a failed read.
    return m_hmmioIn.isOpen();
}

void TWaveSoundRead::Close()
{
    m_hmmioIn.close();
    m_pwfx.reset();
}

} // namespace rudivi::controls
