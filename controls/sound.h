#pragma once
// The three calls the programs play their signals with: SoundInit, SoundPlay
// and SoundFree. Main thread only; every failure is a false result, never an
// exception or a message.
#include "controls/wave.h"

#include <QAudioDevice>
#include <QList>
#include <QString>

class QObject;

namespace rudivi::controls {

// One sound output: entry 0 is the system's default output, then the
// outputs in the order the system lists them.
struct TDriverStruct {
    QString strDescr;
    QAudioDevice device; // null for entry 0: the default output
    QString name;        // the device's id
};

inline constexpr int kMaxDrivers = 20;
inline constexpr int kWaveSlots = 10;

// The device table: at most 20 entries.
QList<TDriverStruct> EnumerateDrivers();

// Takes entry Device of the table (an entry past the table: the default
// output) and makes slot 1. False for a Device outside 0..19 or when there is
// no sound output at all. Window is the program's main window (unused by the
// sink, kept for the callers' shape).
bool SoundInit(QObject* Window, int Device);
// Frees the slots and lets go of the device.
void SoundFree();
// Plays a file once in slot 1: nothing for a missing file or without
// SoundInit; another file than the slot's is opened first (a failed open
// leaves the slot without a file, so the next call opens anew); a sound
// still playing is not restarted.
void SoundPlay(const QString& FileName);

// The slot, for tests and for a program's volume and pan.
TWave* SoundSlot();

} // namespace rudivi::controls
