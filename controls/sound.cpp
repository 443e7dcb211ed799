/*
 * Keeps one process-wide sound state, an output device and ten wave slots, and drives it through
 * SoundInit, SoundPlay and SoundFree. Only slot 0 is ever created here: SoundInit frees everything
 * first, resolves the table entry to a device (with the system default as fallback) and builds the
 * slot on that device.
 */
#include "controls/sound.h"

#include <QFileInfo>
#include <QMediaDevices>

#include <array>
#include <memory>

namespace rudivi::controls {

namespace {

struct TSoundState {
    QAudioDevice device;
    std::array<std::unique_ptr<TWave>, kWaveSlots> waves;
};

TSoundState& State()
{
    static TSoundState state;
    return state;
}

} // namespace

QList<TDriverStruct> EnumerateDrivers()
{
    QList<TDriverStruct> table;
    table.append({QStringLiteral("Primary Sound Driver"), QAudioDevice(), QString()});
    for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
        // The limit counts entry 0, so at most 19 real outputs are listed after it.
        if (table.size() >= kMaxDrivers)
            break;
        table.append({device.description(), device, QString::fromUtf8(device.id())});
    }
    return table;
}

bool SoundInit(QObject*, int Device)
{
    // Freeing first means that a failed call leaves no slot behind, so SoundPlay then does
    // nothing.
    SoundFree();
    if (Device < 0 || Device >= kMaxDrivers)
        return false;
    const QList<TDriverStruct> table = EnumerateDrivers();
    QAudioDevice device;
    if (Device < table.size())
        device = table[Device].device;
    if (device.isNull())
        device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    State().device = device;
    State().waves[0] = std::make_unique<TWave>(device);
    return true;
}

void SoundFree()
{
    for (auto& slot : State().waves)
        slot.reset();
    State().device = QAudioDevice();
}

TWave* SoundSlot()
{
    return State().waves[0].get();
}

void SoundPlay(const QString& FileName)
{
    TWave* wave = SoundSlot();
    if (!wave || !QFileInfo(FileName).isFile())
        return;
    // When the slot already holds this file it is not reopened, so a repeated signal reuses the
    // loaded sound.
    if (wave->FileName() != FileName && !wave->OpenWaveFile(FileName))
        return;
    if (!(wave->GetStatus() & TWave::kStatusPlaying))
        wave->Play(false);
}

} // namespace rudivi::controls
