// The camera switcher: the list of pending shots (seat indexes, the current
// shot first; 9999 the whole hall) and the port the switcher listens on.
#pragma once

#include "runtime/myclasses.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSerialPort;

namespace rudivi::mixer {

inline constexpr int kWholeHall = 9999;

// [Video] Port as a device: "ComN" is /dev/ttyS(N-1), "None" (any case) or
// an empty text is no port (empty result), any other text is a path taken as
// given.
QString VideoPortDevice(const QString& setting);
bool VideoPortIsNone(const QString& setting);

// The switcher's command for a seat (or 9999): "mic" + n + ";".
QByteArray VideoCommand(int n);

// The serial link to the switcher: 19200 8N1, no flow control; writes wait
// up to 100 ms; what the switcher sends back is not read.
class TVideoPort {
public:
    TVideoPort();
    ~TVideoPort();
    // Opens the device for writing; false (Error() says why) when it cannot.
    bool Open(const QString& device);
    void Close();
    bool IsOpen() const;
    QString Error() const;
    // VideoMessage: the command for n when the port is open.
    void VideoMessage(int n);

private:
    std::unique_ptr<QSerialPort> FPort;
};

class TCameraSwitch {
public:
    using TSend = std::function<void(int n)>;
    explicit TCameraSwitch(TSend send) : FSend(std::move(send)) {}

    bool Active = true;

    // Shot: n on top (an older entry of n stays where it is too), sent.
    void Shot(int n);
    // Unshot: the first entry of n removed; when it was the current shot,
    // the new current one is sent.
    void Unshot(int n);
    // VideoUp: n from below the top to the top, sent.
    void VideoUp(int n);
    // All microphones off: the list emptied and the whole hall shot.
    void ShotWholeHall();
    const TIntegerList& List() const { return FList; }

private:
    TSend FSend;
    TIntegerList FList;
};

} // namespace rudivi::mixer
