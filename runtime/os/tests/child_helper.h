#pragma once
// What the platform-layer tests share: the helper program beside the test
// binary, and a patient wait for a file it writes.
#include <QFile>
#include <QString>

#include <chrono>
#include <thread>

namespace rudivi::testing {

inline const QString kChild = QStringLiteral("rudivi_os_child");

// Polls in 10 ms steps; the bound is generous so a loaded machine passes.
inline bool WaitForFileText(const QString& path, const QByteArray& text, int timeoutMs = 20000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll() == text)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace rudivi::testing
