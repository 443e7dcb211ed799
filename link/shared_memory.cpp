/*
 * Wraps an operating system file mapping as a named shared block, turning each error code from the
 * mapping calls into an ESharedMemoryError whose message comes from SystemErrorText.
 */
#include "link/shared_memory.h"

#include "runtime/platform_errors.h"

#include <cerrno>
#include <cstring>

namespace rudivi::link {

ESharedMemoryError::ESharedMemoryError(int errorCode)
    : std::runtime_error(SystemErrorText(errorCode).toStdString())
    , FErrorCode(errorCode)
{
}

TSharedMemory::TSharedMemory(const std::string& ObjectName, int DesiredSize)
    : Fsize(DesiredSize)
{
    // A size of zero or less is refused with EINVAL before any mapping is tried.
    if (DesiredSize <= 0)
        throw ESharedMemoryError(EINVAL);
    if (const int error = os::OpenFileMapping(ObjectName, static_cast<std::size_t>(DesiredSize), FMapping))
        throw ESharedMemoryError(error);
}

TSharedMemory::~TSharedMemory()
{
    // The result is discarded here.
    os::CloseFileMapping(FMapping);
}

void TSharedMemory::Close()
{
    if (const int error = os::CloseFileMapping(FMapping))
        throw ESharedMemoryError(error);
}

} // namespace rudivi::link
