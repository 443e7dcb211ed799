#pragma once
// The barcode scanner for tests: a socat pseudo-terminal pair that answers
// the probe only when the bytes it received since its last answer are
// exactly the 16 probe bytes, as a scanner that is not asked correctly stays
// silent.
#include "testing/pty/pty_device.h"
#include "registration/guest/guest_pass.h"

#include <memory>

namespace rudivi::guest::testing {

class TScannerDevice {
public:
    TScannerDevice()
        : FHeard(std::make_shared<QByteArray>()),
          FDevice([heard = FHeard, probe = ScannerProbe().Command](char byte) {
              heard->append(byte); // only the device's own thread touches it
              if (*heard != probe)
                  return QByteArray();
              heard->clear();
              return QByteArray("REV_DR 4.2 rest of the answer\r\n");
          })
    {
    }

    bool Ok() const { return FDevice.Ok(); }
    QString Path() const { return FDevice.Path(); }
    bool Send(const QByteArray& bytes) { return FDevice.Send(bytes); }
    QByteArray Received() const { return FDevice.Received(); }

private:
    std::shared_ptr<QByteArray> FHeard;
    rudivi::testing::TPtyDevice FDevice;
};

} // namespace rudivi::guest::testing
