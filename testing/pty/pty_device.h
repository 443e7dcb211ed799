#pragma once
// A serial device for tests: a socat pseudo-terminal pair whose one end the
// program under test opens as its port (Path()) while the test plays the
// device on the other end. An optional answerer replies to every byte the
// program writes, from a thread of its own.
#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace rudivi::testing {

class TPtyDevice {
public:
    // Answers one byte the program wrote; returns what the device sends back.
    using TAnswer = std::function<QByteArray(char)>;

    explicit TPtyDevice(TAnswer answer = {}) : FAnswer(std::move(answer))
    {
        const QString socat = QStandardPaths::findExecutable("socat");
        if (socat.isEmpty() || !FDir.isValid())
            return;
        FSocat.start(socat, {"pty,raw,echo=0,link=" + Path(), "pty,raw,echo=0,link=" + DevicePath()});
        if (!FSocat.waitForStarted())
            return;
        // socat makes both links once its pair stands; the bound is generous.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(QFileInfo::exists(Path()) && QFileInfo::exists(DevicePath()))) {
            if (std::chrono::steady_clock::now() > end)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FDeviceFd = ::open(DevicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (FDeviceFd >= 0)
            FThread = std::thread([this] { Serve(); });
    }

    ~TPtyDevice()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        if (FDeviceFd >= 0)
            ::close(FDeviceFd);
        FSocat.terminate();
        FSocat.waitForFinished();
    }
    TPtyDevice(const TPtyDevice&) = delete;
    TPtyDevice& operator=(const TPtyDevice&) = delete;

    bool Ok() const { return FDeviceFd >= 0; }
    // The end the program opens.
    QString Path() const { return FDir.filePath("port"); }

    // Sends bytes to the program as the device.
    bool Send(const QByteArray& bytes)
    {
        return ::write(FDeviceFd, bytes.constData(), bytes.size()) == bytes.size();
    }

    // Every byte the program wrote so far.
    QByteArray Received() const
    {
        std::lock_guard lock(FMutex);
        return FReceived;
    }

private:
    QString DevicePath() const { return FDir.filePath("device"); }

    void Serve()
    {
        while (!FStop) {
            pollfd p{FDeviceFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            char bytes[64];
            const ssize_t n = ::read(FDeviceFd, bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i) {
                {
                    std::lock_guard lock(FMutex);
                    FReceived.append(bytes[i]);
                }
                if (FAnswer)
                    Send(FAnswer(bytes[i]));
            }
        }
    }

    QTemporaryDir FDir;
    QProcess FSocat;
    int FDeviceFd = -1;
    TAnswer FAnswer;
    std::atomic<bool> FStop{false};
    mutable std::mutex FMutex;
    QByteArray FReceived;
    std::thread FThread;
};

} // namespace rudivi::testing
