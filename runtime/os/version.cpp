/*
 * Returns the build's major, minor and patch numbers, with build zero.
 */
#include "runtime/os/version.h"

#include "build_version.h"

namespace rudivi::os {

FileVersion ProgramVersion()
{
    return {RUDIVI_VERSION_MAJOR, RUDIVI_VERSION_MINOR, RUDIVI_VERSION_PATCH, 0};
}

} // namespace rudivi::os
