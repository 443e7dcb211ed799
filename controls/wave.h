#pragma once
// One sound held whole in memory and played through Qt Multimedia's
// QAudioSink (PulseAudio underneath). QSoundEffect reads files itself and has
// neither pan nor a play position, so the sound is read by our own RIFF
// reader (lowfunc.h) and fed to the sink from memory.
#include "controls/lowfunc.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

class QAudioSink;

namespace rudivi::controls {

inline constexpr int kVolumeMin = -10000; // hundredths of a decibel
inline constexpr int kVolumeMax = 0;
inline constexpr int kPanMin = -10000;
inline constexpr int kPanMax = 10000;

// Hundredths of a decibel as a linear gain: 0 is 1.0, -10000 is silence.
double GainOfHundredthsDb(int hundredths);
// The sink's format for a wave format; invalid for what a sink cannot take
// (compressed data, sample sizes other than 8, 16, 32 bits).
QAudioFormat SinkFormat(const TWaveFormat& wave);
// Stereo PCM with one channel attenuated by pan (positive: the left one,
// negative: the right one); other data is returned unchanged.
QByteArray ApplyPan(const QByteArray& data, const QAudioFormat& format, int pan);

// The sound as the sink reads it: from the play position to the end, or round
// and round while looping. Qt's PulseAudio sink stops asking for data once a
// read returns nothing, so a looping sound must never come to its end; it is
// unbuffered, so that its position is what the sink has taken.
class TWaveSource : public QIODevice {
public:
    void SetData(QByteArray data) { FData = std::move(data); }
    void SetLoop(bool loop) { FLoop = loop; }
    void SetAt(qint64 at) { FAt = qBound<qint64>(0, at, FData.size()); }
    qint64 At() const { return FAt; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FAt = 0;
    bool FLoop = false;
};

class TWave {
public:
    // Status word: bit 0 set while the sound plays.
    static constexpr unsigned kStatusPlaying = 1;

    explicit TWave(QAudioDevice device);
    ~TWave();
    TWave(const TWave&) = delete;
    TWave& operator=(const TWave&) = delete;

    // Reads the whole data chunk into memory for the device. False for a
    // file that does not open or a format the device cannot play; the old
    // sound is released first either way.
    bool OpenWaveFile(const QString& strFileName);
    bool Play(bool bLoop);
    void Stop();
    unsigned GetStatus() const;
    void SetCurrentPosition(qint64 offset);
    void SetVolume(int nVolume);
    void SetPan(int nPan);

    int Volume() const { return FVolume; }
    int Pan() const { return FPan; }
    const QString& FileName() const { return fFileName; }
    // The bytes held (the data chunk's size).
    qint64 Bytes() const { return bbytes; }

private:
    void Release();
    void OnStateChanged();

    QAudioDevice FDevice;
    TWaveSoundRead wsr;
    std::unique_ptr<QAudioSink> pSoundBuffer;
    QAudioFormat FFormat;
    QByteArray FData;
    TWaveSource FSource;
    qint64 bbytes = 0;
    qint64 FPosition = 0;
    QString fFileName;
    int FVolume = 0;
    int FPan = 0;
};

} // namespace rudivi::controls
