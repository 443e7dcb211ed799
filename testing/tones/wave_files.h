#pragma once
// RIFF/WAVE files made by tests: generated tones and deliberately broken
// files. No sound of an installation is ever read; every test makes its own.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace rudivi::testing {

struct TRiffParts {
    QByteArray form = "WAVE";
    bool withFmt = true;
    std::uint32_t fmtSize = 16;        // as written in the chunk's header
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
    std::uint16_t extraCount = 0;      // written after the 16 bytes when formatTag != 1
    int extraBytes = 0;                // extra bytes actually written
    QByteArray before;                 // chunks written between "fmt " and "data"
    bool withData = true;
    QByteArray samples = QByteArray(100, '\x01');
    std::int64_t dataClaim = -1;       // the data chunk's size field; -1: the samples' size
};

inline void PutU16(QByteArray& out, std::uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

inline void PutU32(QByteArray& out, std::uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

inline QByteArray MakeRiff(const TRiffParts& p)
{
    QByteArray body = p.form;
    if (p.withFmt) {
        QByteArray fmt;
        PutU16(fmt, p.formatTag);
        PutU16(fmt, p.channels);
        PutU32(fmt, p.rate);
        const std::uint16_t align = std::uint16_t(p.channels * p.bits / 8);
        PutU32(fmt, p.rate * align);
        PutU16(fmt, align);
        PutU16(fmt, p.bits);
        if (p.formatTag != 1) {
            PutU16(fmt, p.extraCount);
            fmt.append(QByteArray(p.extraBytes, '\0'));
        }
        fmt.truncate(std::min<qsizetype>(fmt.size(), p.fmtSize));
        body += "fmt ";
        PutU32(body, p.fmtSize);
        body += fmt;
        if (fmt.size() & 1)
            body += '\0';
    }
    body += p.before;
    if (p.withData) {
        body += "data";
        PutU32(body, p.dataClaim < 0 ? std::uint32_t(p.samples.size()) : std::uint32_t(p.dataClaim));
        body += p.samples;
    }
    QByteArray file = "RIFF";
    PutU32(file, std::uint32_t(body.size()));
    return file + body;
}

// 16-bit mono samples of a sine tone.
inline QByteArray ToneSamples(double hertz, double seconds, int rate = 44100, double amplitude = 12000)
{
    QByteArray out;
    const int count = int(seconds * rate);
    for (int i = 0; i < count; ++i)
        PutU16(out, std::uint16_t(std::int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * hertz * i / rate)))));
    return out;
}

inline bool WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The strength of one frequency in 16-bit mono samples (Goertzel), per sample.
inline double ToneStrength(const QByteArray& s16, double hertz, int rate = 44100)
{
    const qsizetype n = s16.size() / 2;
    if (n == 0)
        return 0;
    const double k = 2 * std::cos(2 * std::numbers::pi * hertz / rate);
    double s1 = 0, s2 = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double x = qFromLittleEndian<std::int16_t>(s16.constData() + 2 * i);
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / double(n);
}

// The strongest a frequency is in any window of `window` samples (stepping
// half a window), and where that window starts (in samples).
struct TTonePeak {
    double strength = 0;
    qsizetype at = -1;
};
inline TTonePeak PeakTone(const QByteArray& s16, double hertz, qsizetype window = 4410, int rate = 44100)
{
    TTonePeak peak;
    const qsizetype n = s16.size() / 2;
    for (qsizetype start = 0; start + window <= n; start += window / 2) {
        const double strength = ToneStrength(s16.mid(2 * start, 2 * window), hertz, rate);
        if (strength > peak.strength)
            peak = {strength, start};
    }
    return peak;
}

} // namespace rudivi::testing
