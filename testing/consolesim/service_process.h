#pragma once
// A service program (Padmux, Relayon) started for a test: the real program
// from build/bin, headless and unattended, closed with SIGTERM as the Server
// closes it.
#include <QString>
#include <QStringList>

#include "runtime/os/process.h"

namespace rudivi::testing {

class TServiceProcess {
public:
    explicit TServiceProcess(const QString& program, const QStringList& arguments = {"--unattended"});
    ~TServiceProcess();

    os::Process& Process() { return FProcess; }
    bool Running() { return FProcess.IsValid() && !FProcess.HasEnded(); }
    // SIGTERM, then the exit code (nothing when it did not end in time).
    std::optional<int> Close(int timeoutMs = 20000);

private:
    os::Process FProcess;
};

} // namespace rudivi::testing
