#pragma once
// TSharedMemory: a named block of memory shared between processes. The Server
// shares "VotingPanels" with Padmux and "VotingExchange" with Relayon through
// it. Whichever program comes first creates the block (zero-filled); the
// others open it. The block carries no lock of its own: the layouts that
// travel through it have their own lock bytes (link/panels.h).
#include <stdexcept>
#include <string>

#include "runtime/os/file_mapping.h"

namespace rudivi::link {

// Its message is the operating system's text for the failing call's error.
class ESharedMemoryError : public std::runtime_error {
public:
    explicit ESharedMemoryError(int errorCode);
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

class TSharedMemory {
public:
    // Creates or opens the block and maps all of it; throws ESharedMemoryError.
    TSharedMemory(const std::string& ObjectName, int DesiredSize);
    // Unmaps the view; a failure there is ignored (use Close to see it).
    ~TSharedMemory();
    TSharedMemory(const TSharedMemory&) = delete;
    TSharedMemory& operator=(const TSharedMemory&) = delete;

    void* Memory() const { return FMapping.memory; }
    int Size() const { return Fsize; }

    // Unmaps the view now; throws ESharedMemoryError when that fails.
    void Close();

private:
    os::FileMapping FMapping;
    int Fsize;
};

} // namespace rudivi::link
