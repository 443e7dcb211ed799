/*
 * Plays an in-memory copy of a wave file's samples through a Qt audio sink, with volume and stereo
 * pan given in hundredths of a decibel. OpenWaveFile reads the whole data chunk through wsr, maps
 * its header with SinkFormat and creates the sink. Play copies the data through ApplyPan into
 * TWaveSource, the QIODevice the sink pulls from, starting at FPosition. Stop saves how far the
 * source had read so the next Play resumes there, while the sink going idle resets it to 0. Volume
 * reaches the sink as a linear gain; pan is applied to the copied data, so it takes effect only at
 * the next Play.
 */
#include "controls/wave.h"

#include <QAudioSink>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rudivi::controls {

double GainOfHundredthsDb(int hundredths)
{
    // kVolumeMin and below are silence, where the formula would still give a small gain.
    if (hundredths <= kVolumeMin)
        return 0.0;
    // Positive values count as 0, so the gain never exceeds 1; -2000 gives 10^-1 = 0.1.
    return std::pow(10.0, std::min(hundredths, 0) / 2000.0);
}

QAudioFormat SinkFormat(const TWaveFormat& wave)
{
    QAudioFormat format;
    if (wave.nChannels == 0 || wave.nSamplesPerSec == 0)
        return format;
    QAudioFormat::SampleFormat sample = QAudioFormat::Unknown;
    if (wave.wFormatTag == kWaveFormatPcm) {
        switch (wave.wBitsPerSample) {
        case 8: sample = QAudioFormat::UInt8; break;
        case 16: sample = QAudioFormat::Int16; break;
        case 32: sample = QAudioFormat::Int32; break;
        default: break;
        }
    } else if (wave.wFormatTag == kWaveFormatFloat && wave.wBitsPerSample == 32) {
        sample = QAudioFormat::Float;
    }
    if (sample == QAudioFormat::Unknown)
        return format;
    format.setSampleFormat(sample);
    format.setChannelCount(wave.nChannels);
    // The rate is capped at 2^30 so the cast to int cannot overflow.
    format.setSampleRate(static_cast<int>(std::min<std::uint32_t>(wave.nSamplesPerSec, 1u << 30)));
    return format;
}

namespace {

// Scales one channel of interleaved two-channel data in place, stepping a whole frame of two
// samples from that channel's offset; a trailing partial sample is left as it is.
template <typename Sample, typename Scale>
void ScaleChannel(QByteArray& data, int channel, Scale scale)
{
    const qsizetype frame = 2 * qsizetype(sizeof(Sample));
    char* p = data.data();
    for (qsizetype at = channel * qsizetype(sizeof(Sample)); at + qsizetype(sizeof(Sample)) <= data.size();
         at += frame) {
        Sample v;
        std::memcpy(&v, p + at, sizeof v);
        v = scale(v);
        std::memcpy(p + at, &v, sizeof v);
    }
}

} // namespace

QByteArray ApplyPan(const QByteArray& data, const QAudioFormat& format, int pan)
{
    if (format.channelCount() != 2 || pan == 0)
        return data;
    // Either direction uses the pan's size as an attenuation: ±2000 scales one channel by 0.1, and
    // ±10000 scales it to 0.
    const double gain = GainOfHundredthsDb(-std::abs(pan));
    const int channel = pan > 0 ? 0 : 1; // a pan to the right quietens the left
    QByteArray out = data;
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        ScaleChannel<std::uint8_t>(out, channel, [gain](std::uint8_t v) {
            // 8-bit samples centre on 128, so the offset from 128 is scaled and 128 added back.
            return std::uint8_t(std::lround(128 + (int(v) - 128) * gain));
        });
        break;
    case QAudioFormat::Int16:
        ScaleChannel<std::int16_t>(out, channel, [gain](std::int16_t v) { return std::int16_t(std::lround(v * gain)); });
        break;
    case QAudioFormat::Int32:
        ScaleChannel<std::int32_t>(out, channel, [gain](std::int32_t v) {
            return std::int32_t(std::llround(double(v) * gain));
        });
        break;
    case QAudioFormat::Float:
        ScaleChannel<float>(out, channel, [gain](float v) { return float(v * gain); });
        break;
    default:
        break;
    }
    return out;
}

qint64 TWaveSource::bytesAvailable() const
{
    // A looping source with data offers the whole buffer; otherwise it offers what remains after
    // FAt.
    const qint64 left = FLoop && !FData.isEmpty() ? FData.size() : FData.size() - FAt;
    return left + QIODevice::bytesAvailable();
}

qint64 TWaveSource::readData(char* data, qint64 maxSize)
{
    qint64 done = 0;
    // Copies in runs up to the data's end; there a looping source restarts at 0 and a plain one
    // stops. Empty data returns 0 at once, so looping cannot spin.
    while (done < maxSize && !FData.isEmpty()) {
        if (FAt >= FData.size()) {
            if (!FLoop)
                break;
            FAt = 0;
        }
        const qint64 take = std::min(maxSize - done, FData.size() - FAt);
        std::memcpy(data + done, FData.constData() + FAt, size_t(take));
        FAt += take;
        done += take;
    }
    return done;
}

TWave::TWave(QAudioDevice device) : FDevice(std::move(device)) {}

TWave::~TWave()
{
    Release();
}

void TWave::Release()
{
    if (pSoundBuffer) {
        pSoundBuffer->stop();
        pSoundBuffer.reset();
    }
    FSource.close();
    FSource.SetData({});
    FData.clear();
    bbytes = 0;
    FPosition = 0;
    fFileName.clear();
}

bool TWave::OpenWaveFile(const QString& strFileName)
{
    // Releasing first means a failed open leaves no sink, no data and no file name.
    Release();
    wsr.Close();
    if (!wsr.Open(strFileName))
        return false;
    const QAudioFormat format = SinkFormat(*wsr.Format());
    // Refused when the header has no sink format, there is no device, or the device cannot play
    // that format.
    if (!format.isValid() || FDevice.isNull() || !FDevice.isFormatSupported(format)) {
        wsr.Close();
        return false;
    }
    QByteArray data(wsr.DataSize(), Qt::Uninitialized);
    qint64 read = 0;
    if (!wsr.Read(data.size(), data.data(), read)) {
        wsr.Close();
        return false;
    }
    data.truncate(read);
    wsr.Reset();
    FFormat = format;
    FData = std::move(data);
    bbytes = FData.size();
    pSoundBuffer = std::make_unique<QAudioSink>(FDevice, FFormat);
    // A volume set before any file was opened is applied to the new sink.
    pSoundBuffer->setVolume(GainOfHundredthsDb(FVolume));
    QObject::connect(pSoundBuffer.get(), &QAudioSink::stateChanged, [this](QAudio::State) { OnStateChanged(); });
    fFileName = strFileName;
    return true;
}

bool TWave::Play(bool bLoop)
{
    if (!pSoundBuffer)
        return false;
    // Stopping and reopening the source lets Play restart while already playing, with the current
    // pan applied to a fresh copy.
    pSoundBuffer->stop();
    FSource.close();
    FSource.SetData(ApplyPan(FData, FFormat, FPan));
    FSource.SetLoop(bLoop);
    FSource.SetAt(FPosition);
    FSource.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    pSoundBuffer->start(&FSource);
    return pSoundBuffer->error() == QAudio::NoError;
}

void TWave::OnStateChanged()
{
    if (!pSoundBuffer || pSoundBuffer->state() != QAudio::IdleState)
        return;
    // Played to its end: the next play starts at the beginning.
    pSoundBuffer->stop();
    FPosition = 0;
}

void TWave::Stop()
{
    if (!pSoundBuffer)
        return;
    // The read position is saved so the next Play resumes there; a closed source resumes from 0.
    FPosition = FSource.isOpen() ? FSource.At() : 0;
    FSource.SetLoop(false);
    pSoundBuffer->stop();
}

unsigned TWave::GetStatus() const
{
    if (!pSoundBuffer)
        return 0;
    const QAudio::State state = pSoundBuffer->state();
    // An idle sink still counts as playing while its source has bytes left.
    return state == QAudio::ActiveState || (state == QAudio::IdleState && FSource.bytesAvailable() > 0)
               ? kStatusPlaying
               : 0;
}

void TWave::SetCurrentPosition(qint64 offset)
{
    // Clamped to 0..data size; an open source moves there at once.
    FPosition = std::clamp<qint64>(offset, 0, bbytes);
    if (FSource.isOpen())
        FSource.SetAt(FPosition);
}

void TWave::SetVolume(int nVolume)
{
    FVolume = std::clamp(nVolume, kVolumeMin, kVolumeMax);
    if (pSoundBuffer)
        pSoundBuffer->setVolume(GainOfHundredthsDb(FVolume));
}

void TWave::SetPan(int nPan)
{
    FPan = std::clamp(nPan, kPanMin, kPanMax);
}

} // namespace rudivi::controls
